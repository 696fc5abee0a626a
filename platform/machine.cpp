#include "platform/machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/snapshot.h"

namespace platform {

namespace {

struct ProgramExit {
    int status;
};

class Running {
public:
    explicit Running(Machine* m) : previous_(running_machine) { running_machine = m; }
    ~Running() { running_machine = previous_; }

private:
    Machine* previous_;
};

}  // namespace

Machine* running_machine = nullptr;

Machine::Machine(Devices devices, std::uint8_t start_mode) : devices_(std::move(devices)) {
    monitor_ = devices_.monitor.get();
    observed_ = monitor_ != nullptr;
    pc::VideoRegisters r;
    r.al = start_mode;
    int10(r);
}

Machine::~Machine() {
    for (std::FILE* f : open_files_) std::fclose(f);
}

int Machine::run(const ProgramMain& main, const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    Running on(this);
    int status = 0;
    try {
        main(static_cast<int>(words.size()), argv.data());
    } catch (const ProgramExit& e) {
        status = e.status & 0xFF;
    }
    for (std::FILE* f : open_files_) std::fclose(f);  // as DOS does at program exit
    open_files_.clear();
    if (devices_.console) devices_.console->flush();
    return status;
}

std::uint8_t Machine::observed_in(std::uint16_t port) {
    const std::uint8_t v = vga_.read_port(port);
    record(PortAccess::in, port, v);
    return v;
}

void Machine::observed_out(std::uint16_t port, std::uint8_t value) {
    record(PortAccess::out, port, value);
    vga_.write_port(port, value);
    display_changed();
}

std::uint8_t Machine::observed_read_display(std::uint16_t offset) {
    const std::uint8_t v = vga_.read_memory(offset);
    record(PortAccess::memory_read, offset, v);
    return v;
}

void Machine::observed_write_display(std::uint16_t offset, std::uint8_t value) {
    record(PortAccess::memory_write, offset, value);
    vga_.write_memory(offset, value);
    display_changed();
}

void Machine::display_changed() {
    if (monitor_ && --frame_countdown_ == 0) {
        frame_countdown_ = frame_check_interval;
        monitor_->frame_due(vga_);
    }
}

void Machine::int10(pc::VideoRegisters& r) {
    switch (r.ah) {
    case 0x00: {
        const std::uint8_t mode = r.al & 0x7F;
        const vga::ModeTable* table = vga::find_mode_table(mode);
        if (!table) return;  // a mode this VGA does not offer: nothing changes
        const bool keep_memory = r.al & 0x80;
        vga_.load_mode(*table, !keep_memory);
        bios_mode_ = mode;
        bios_video_control_ = static_cast<std::uint8_t>(0x60 | (keep_memory ? 0x80 : 0x00));
        r.al = mode > 7 ? 0x20 : 0x30;
        if (monitor_) monitor_->mode_set(vga_);
        break;
    }
    case 0x0F:
        r.al = static_cast<std::uint8_t>(bios_mode_ | (bios_video_control_ & 0x80));
        r.ah = vga::find_mode_table(bios_mode_)->columns;
        r.bh = 0;
        break;
    default: break;
    }
}

std::FILE* Machine::open_file(const char* name, const char* mode) {
    std::FILE* f = std::fopen(name, mode);
    if (!f) return nullptr;
    struct stat s;
    if (::fstat(fileno(f), &s) == 0 && S_ISDIR(s.st_mode)) {  // DOS opens no folder as a file
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    open_files_.push_back(f);
    return f;
}

int Machine::close_file(std::FILE* file) {
    std::erase(open_files_, file);
    return std::fclose(file);
}

void Machine::write_text(dos::Stream stream, const char* text) {
    std::string bytes;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') bytes += '\r';
        bytes += *p;
    }
    if (devices_.console) devices_.console->write(stream, bytes);
}

std::uint8_t Machine::read_key() {
    ++key_waits_;
    if (vga_.graphics() && !devices_.snapshot_path.empty()) host::write_snapshot(devices_.snapshot_path, vga_);
    if (monitor_ && vga_.graphics() && monitor_->wait_key(vga_)) return 0;
    return devices_.keyboard ? devices_.keyboard->wait_key() : 0;
}

}  // namespace platform

namespace dos {

std::FILE* open_file(const char* name, const char* mode) { return platform::current_machine().open_file(name, mode); }
int close_file(std::FILE* file) { return platform::current_machine().close_file(file); }

bool names_open_file(const char* name, std::FILE* open) {
    struct stat named, opened;
    if (::stat(name, &named) != 0 || ::fstat(fileno(open), &opened) != 0) return false;
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

void write_text(Stream stream, const char* shift_jis) { platform::current_machine().write_text(stream, shift_jis); }
std::uint8_t read_key() { return platform::current_machine().read_key(); }
[[noreturn]] void exit(int status) { throw platform::ProgramExit{status}; }

}  // namespace dos
