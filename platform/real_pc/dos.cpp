// DOS on the real PC: files as INT 21h handles with a buffer, the console as
// handles 1 and 2, the key wait, the exit; and the video BIOS.
#include "platform/dos.h"

#include <cstdint>

#include "platform/pc.h"
#include "platform/real_pc/start.h"

namespace {

struct Registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// INT 21h with AH the function; false when DOS says it failed (carry set), with its error in AX.
bool int21(Registers& r) {
    bool failed;
    asm volatile("pushl %%ebp\n\tint $0x21\n\tpopl %%ebp\n\tsetc %0"
                 : "=qm"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
                 :
                 : "memory", "cc");
    return !failed;
}

std::uint16_t offset_of(const void* p) { return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p)); }

namespace function {
constexpr std::uint8_t read_key = 0x07, open = 0x3D, close = 0x3E, read = 0x3F, write = 0x40, remove = 0x41,
                       attributes = 0x43, device_information = 0x44, exit = 0x4C, create_unique = 0x5A, rename = 0x56,
                       canonical_name = 0x60;
}
namespace error {
constexpr std::uint16_t file_not_found = 2;
}
constexpr std::uint8_t folder_attribute = 0x10;
constexpr std::uint16_t device_bit = 0x80;       // in what function 44h gives for a handle
constexpr std::uint16_t unique_name_bytes = 13;  // what function 5Ah adds to the folder: an 8.3 name and its end

constexpr std::uint16_t ah(std::uint8_t function, std::uint8_t al = 0) {
    return static_cast<std::uint16_t>(function << 8 | al);
}

bool call(std::uint8_t f, std::uint8_t al, Registers r, Registers* out = nullptr) {
    r.ax = ah(f, al);
    const bool ok = int21(r);
    if (out) *out = r;
    return ok;
}

// The canonical form of name (drive, full path, upper case): what two names of one file share.
bool canonical_name(const char* name, char (&out)[dos::File::name_bytes]) {
    Registers r;
    r.si = offset_of(name);
    r.di = offset_of(out);
    return call(function::canonical_name, 0, r);
}

bool remove(const char* name) {
    Registers r;
    r.dx = offset_of(name);
    return call(function::remove, 0, r);
}

bool close_handle(std::uint16_t handle) {
    Registers r;
    r.bx = handle;
    return call(function::close, 0, r);
}

bool write_handle(std::uint16_t handle, const void* p, std::uint16_t n) {
    Registers r;
    r.bx = handle;
    r.cx = n;
    r.dx = offset_of(p);
    Registers out;
    return call(function::write, 0, r, &out) && out.ax == n;  // fewer bytes than asked: the disk is full
}

bool equal(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The files a program has open at once: an input and an output, and room to spare.
dos::File files[4];

dos::File* take_file(std::uint16_t handle, bool writing) {
    for (dos::File& f : files) {
        if (f.in_use) continue;
        f = {};
        f.in_use = true;
        f.handle = handle;
        f.writing = writing;
        return &f;
    }
    close_handle(handle);
    return nullptr;
}

bool flush(dos::File* f) {
    if (f->end > 0 && !f->failed && !write_handle(f->handle, f->buffer, f->end)) f->failed = true;
    f->end = 0;
    return !f->failed;
}

// A file to read, when it is one: a folder is not.
dos::File* open_to_read(const char* name) {
    Registers r, out;
    r.dx = offset_of(name);
    if (call(function::attributes, 0, r, &out) && (out.cx & folder_attribute)) return nullptr;
    if (!call(function::open, 0, r, &out)) return nullptr;
    dos::File* f = take_file(out.ax, false);
    if (f && !canonical_name(name, f->name)) f->name[0] = '\0';  // no name: taken for any other
    return f;
}

bool has_wildcard(const char* name) {
    for (; *name; ++name)
        if (*name == '*' || *name == '?') return true;
    return false;
}

// Whether the file open as handle, read from its start, holds a screen image; a file whose first bytes
// cannot be read may hold one.
bool handle_holds_screen_image(std::uint16_t handle) {
    std::uint8_t first[dos::screen_image_bytes];
    Registers r, out;
    r.bx = handle;
    r.cx = sizeof first;
    r.dx = offset_of(first);
    return !call(function::read, 0, r, &out) || dos::holds_screen_image(first, out.ax);
}

// Makes the file written beside f's name until it is whole: in the same folder, under a name that
// function 5Ah gives. False when the folder leaves no room for that name in the buffer, or DOS has
// none to give (a folder that may not be written): the file is then not written at all, never in place.
bool create_beside(dos::File* f) {
    std::uint16_t cut = 0;  // the folder's length, with its backslash
    for (std::uint16_t i = 0; f->name[i]; ++i)
        if (f->name[i] == '\\') cut = static_cast<std::uint16_t>(i + 1);
    if (cut + unique_name_bytes > dos::File::name_bytes) return false;
    for (std::uint16_t i = 0; i < cut; ++i) f->part[i] = f->name[i];
    f->part[cut] = '\0';
    Registers r, out;
    r.dx = offset_of(f->part);
    if (!call(function::create_unique, 0, r, &out)) return false;
    f->handle = out.ax;
    return true;
}

// A file to write: a device is written in place; a file (there already, writable and not a screen
// image, or to be made) is written beside it under a name of its own, and takes its name when it is
// closed whole. A name with a wildcard is no file's: a pattern that matched nothing.
dos::File* open_to_write(const char* name) {
    if (has_wildcard(name)) return nullptr;
    Registers r, out;
    r.dx = offset_of(name);
    bool replaces = false;
    std::uint8_t attributes = 0;
    if (call(function::open, 2, r, &out)) {  // read and write, not emptied: is it there, a device, a picture?
        const std::uint16_t handle = out.ax;
        Registers info;
        info.bx = handle;
        if (call(function::device_information, 0, info, &info) && (info.dx & device_bit))
            return take_file(handle, true);
        const bool screen_image = handle_holds_screen_image(handle);
        close_handle(handle);
        if (screen_image) return nullptr;
        if (call(function::attributes, 0, r, &out)) attributes = static_cast<std::uint8_t>(out.cx);
        replaces = true;
    } else if (out.ax != error::file_not_found) {
        return nullptr;  // a read-only file, a folder, no such path
    }
    dos::File* f = take_file(0, true);
    if (!f) return nullptr;
    if (!canonical_name(name, f->name) || !create_beside(f)) {
        f->in_use = false;
        return nullptr;
    }
    f->replaces = replaces;
    f->attributes = attributes;
    return f;
}

// Puts a file written beside its name in its place; false when it cannot be.
bool put_in_place(dos::File* f) {
    if (f->replaces && !remove(f->name)) return false;
    Registers r;
    r.dx = offset_of(f->part);
    r.di = offset_of(f->name);
    if (!call(function::rename, 0, r)) return false;
    if (f->attributes) {  // hidden, system, archive: as the old file had them
        r = {};
        r.cx = f->attributes;
        r.dx = offset_of(f->name);
        call(function::attributes, 1, r);
    }
    return true;
}

}  // namespace

namespace dos {

int refill(File* f) {
    if (f->at_end || f->failed) return end_of_file;
    Registers r, out;
    r.bx = f->handle;
    r.cx = File::buffer_bytes;
    r.dx = offset_of(f->buffer);
    if (!call(function::read, 0, r, &out)) {
        f->failed = true;
        return end_of_file;
    }
    if (out.ax == 0) {
        f->at_end = true;
        return end_of_file;
    }
    f->next = 1;
    f->end = out.ax;
    return f->buffer[0];
}

int flush_then_put(int c, File* f) {
    flush(f);
    f->buffer[f->end++] = static_cast<std::uint8_t>(c);
    return f->failed ? end_of_file : c & 0xFF;
}

File* open_file(const char* name, Mode mode) { return mode == Mode::write ? open_to_write(name) : open_to_read(name); }

int close_file(File* f) {
    bool ok = true;
    if (f->writing) ok = flush(f);
    ok = close_handle(f->handle) && ok;
    if (f->writing && f->part[0]) {
        ok = ok && put_in_place(f);
        if (!ok) remove(f->part);
    }
    f->in_use = false;
    return ok ? 0 : end_of_file;
}

bool names_open_file(const char* name, File* open) {
    char canonical[File::name_bytes];
    return !open->name[0] || !canonical_name(name, canonical) || equal(canonical, open->name);
}

void write_text(Stream stream, const char* text) {
    const std::uint16_t handle = stream == Stream::out ? 1 : 2;
    static constexpr char crlf[] = "\r\n";
    for (const char* line = text; *line;) {
        const char* end = line;
        while (*end && *end != '\n') ++end;
        if (end > line) write_handle(handle, line, static_cast<std::uint16_t>(end - line));
        if (!*end) break;
        write_handle(handle, crlf, 2);
        line = end + 1;
    }
}

std::uint8_t read_key() {
    Registers out;
    call(function::read_key, 0, {}, &out);
    return static_cast<std::uint8_t>(out.ax);
}

// What is still open: an input closed, an output put out as far as it got when it is a device,
// and never put in its name's place when it was written beside it.
void exit(int status) {
    for (File& f : files) {
        if (!f.in_use) continue;
        if (f.writing && !f.part[0]) flush(&f);
        close_handle(f.handle);
        if (f.writing && f.part[0]) remove(f.part);
        f.in_use = false;
    }
    call(function::exit, static_cast<std::uint8_t>(status), {});
    __builtin_unreachable();
}

}  // namespace dos

namespace pc {

void int10(VideoRegisters& r) {
    std::uint16_t ax = static_cast<std::uint16_t>(r.ah << 8 | r.al), bx = static_cast<std::uint16_t>(r.bh << 8);
    // ES back to the program's segment after the BIOS: string instructions (the compiler's memset and
    // memcpy) and DOS's calls that take ES:DI address with it.
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp\n\tpushw %%ds\n\tpopw %%es"
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "memory", "cc");
    r.al = static_cast<std::uint8_t>(ax);
    r.ah = static_cast<std::uint8_t>(ax >> 8);
    r.bh = static_cast<std::uint8_t>(bx >> 8);
    real_pc::point_at_display_memory();  // whatever the BIOS did with FS
}

}  // namespace pc
