/*
 * Carries out a program's BIOS and DOS calls with devices of the host, and bounds the run they
 * happen in. Machine::run makes its machine and bus current, calls the program's main and turns
 * the exception thrown by dos::exit into a status. The free functions in pc and dos forward to the
 * current machine, so they may be called only while a run is in progress. Opened files go on a
 * list that decides how they are closed, at the latest by the machine's destructor.
 */
#include "platform/machine.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/pc.h"
#include "platform/shown_text.h"

namespace platform {

namespace {

// Thrown by dos::exit and caught in Machine::run, so the program's stack unwinds and its
// destructors run. A catch-all in the program that does not rethrow would stop the exit.
struct ProgramExit {
    int status;
};

Machine* running_machine = nullptr;
Machine& current_machine() { return *running_machine; }  // the machine the running program is on

// Puts back the previous machine and bus rather than null, so a run started inside another run
// returns to the outer one, also when an exception ends it.
class Running {
public:
    Running(Machine* m, Bus* bus) : machine_(running_machine), bus_(running_bus) {
        running_machine = m;
        running_bus = bus;
    }
    ~Running() {
        running_machine = machine_;
        running_bus = bus_;
    }

private:
    Machine* machine_;
    Bus* bus_;
};

}  // namespace

Bus* running_bus = nullptr;

void Bus::frame_due() {
    frame_countdown_ = monitor_ ? frame_check_interval : never;
    if (monitor_) monitor_->frame_due(vga_);
}

// bus_ is declared before devices_ and so takes the plane memory first; in the other order it
// would get what the move into devices_ left behind.
Machine::Machine(Devices devices, std::uint8_t start_mode)
    : bus_(std::move(devices.plane_memory)), devices_(std::move(devices)) {
    bus_.show_frames_on(devices_.monitor.get());
    pc::VideoRegisters r;
    r.ah = pc::video_bios::set_mode;
    r.al = start_mode;
    int10(r);
}

Machine::~Machine() { close_all_files(); }

// As DOS does at program exit, but for a file the program made and never closed: its bytes are not
// known to be whole, so they never take the place of what its name held.
void Machine::close_all_files() {
    for (const OpenFile& f : open_files_) {
        if (f.created)
            devices_.disk->close_created(f.file, false);
        else
            std::fclose(f.file);
    }
    open_files_.clear();
}

int Machine::run(const ProgramMain& main, const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    Running on(this, &bus_);
    int status = 0;
    try {
        main(static_cast<int>(words.size()), argv.data());
    } catch (const ProgramExit& e) {
        // Only the low byte survives: exit(256) gives 0, exit(-1) gives 255. A main that simply
        // returns gives 0.
        status = e.status & 0xFF;
    }
    close_all_files();
    if (devices_.console) devices_.console->flush();
    return status;
}

int out_of_memory(const char* program) {
    show_text(program, [](const char* p, std::size_t n) { std::fwrite(p, 1, n, stderr); });
    std::fputs(": not enough memory for the emulated PC\n", stderr);
    return exit_out_of_memory;
}

void Machine::trace_accesses(std::vector<PortAccess>* trace) {
    // The old trace is delivered before anything is replaced, so a length_error leaves it in
    // force. The caller's vector must live until the next call, which fills it.
    if (trace_out_) *trace_out_ = trace_->accesses();
    trace_out_ = trace;
    trace_ = trace ? std::make_unique<BusTrace>(trace_capacity, interrupts_enabled_) : nullptr;
    bus_.trace(trace_.get());
}

// AL carries the mode and the keep_memory bit: 83h loads mode 3 with memory kept, stores control
// byte E0h and returns 30h; read_mode then gives 83h.
void Machine::int10(pc::VideoRegisters& r) {
    using namespace pc::video_bios;
    switch (r.ah) {
    case set_mode: {
        const std::uint8_t mode = r.al & static_cast<std::uint8_t>(~keep_memory);
        const vga::ModeTable* table = vga::find_mode_table(mode);
        if (!table) return;  // a mode this VGA does not offer: nothing changes
        const bool kept = r.al & keep_memory;
        vga().load_mode(*table, !kept);
        bios_mode_ = mode;
        bios_video_control_ = static_cast<std::uint8_t>(0x60 | (kept ? keep_memory : 0x00));
        r.al = mode > 7 ? 0x20 : 0x30;
        if (devices_.monitor) devices_.monitor->mode_set(vga());
        break;
    }
    case read_mode:
        r.al = static_cast<std::uint8_t>(bios_mode_ | (bios_video_control_ & keep_memory));
        // No null check: bios_mode_ changes only after its table was found, and its initial value
        // must have one too.
        r.ah = vga::find_mode_table(bios_mode_)->columns;
        r.bh = 0;
        break;
    default: break;
    }
}

std::FILE* Machine::open_file(const char* name, dos::Mode mode) {
    const bool write = mode == dos::Mode::write;
    std::FILE* f = !devices_.disk ? std::fopen(name, write ? "wb" : "rb")
                   : write        ? devices_.disk->create(name)
                                  : devices_.disk->open(name);
    if (f) open_files_.push_back({f, write && devices_.disk});
    return f;
}

int Machine::close_file(std::FILE* file) {
    const auto it = std::find_if(open_files_.begin(), open_files_.end(), [&](const OpenFile& f) { return f.file == file; });
    const bool created = it != open_files_.end() && it->created;
    // Off the list before the close, so close_all_files cannot close it a second time.
    if (it != open_files_.end()) open_files_.erase(it);
    // A file whose writes failed on the way is not whole, however its close goes.
    if (created) return devices_.disk->close_created(file, !dos::ferror(file));
    return std::fclose(file);
}

bool Machine::names_open_file(const char* name, std::FILE* open) {
    return devices_.disk && devices_.disk->may_name(name, open);
}

void Machine::write_text(dos::Stream stream, const char* text) {
    std::string bytes;
    for (const char* p = text; *p; ++p) {
        // "a\nb" goes out as the four bytes a, CR, LF, b.
        if (*p == '\n') bytes += '\r';
        bytes += *p;
    }
    if (devices_.console) devices_.console->write(stream, bytes);
}

std::uint8_t Machine::read_key() {
    ++key_waits_;
    for (const auto& hook : devices_.key_wait_hooks) hook->key_wait(vga());
    // In a graphics mode the monitor waits first; when it gives true, the keyboard is not asked.
    if (devices_.monitor && vga().graphics() && devices_.monitor->wait_key(vga())) return 0;
    return devices_.keyboard ? devices_.keyboard->wait_key() : 0;
}

// Unpacks words from the low end: 8 bits, 16 bits, 8 bits, then bit 32 as a flag. 10F03C402h gives
// kind 2, 03C4h, 0Fh and true. A count past the capacity throws instead of giving a shortened
// list.
std::vector<PortAccess> BusTrace::accesses() const {
    if (count_ > words_.size()) throw std::length_error("more accesses than the trace holds");
    std::vector<PortAccess> accesses;
    for (std::size_t i = 0; i < count_; ++i) {
        const std::uint64_t w = words_[i];
        accesses.push_back({static_cast<PortAccess::Kind>(w & 0xFF), static_cast<std::uint16_t>(w >> 8),
                            static_cast<std::uint8_t>(w >> 24), (w >> 32 & 1) != 0});
    }
    return accesses;
}

}  // namespace platform

namespace pc {

void disable_interrupts() { platform::current_machine().set_interrupts(false); }
void enable_interrupts() { platform::current_machine().set_interrupts(true); }
void int10(VideoRegisters& r) { platform::current_machine().int10(r); }

}  // namespace pc

namespace dos {

File* open_file(const char* name, Mode mode) { return platform::current_machine().open_file(name, mode); }
int close_file(std::FILE* file) { return platform::current_machine().close_file(file); }
bool names_open_file(const char* name, std::FILE* open) {
    return platform::current_machine().names_open_file(name, open);
}
void write_text(Stream stream, const char* shift_jis) { platform::current_machine().write_text(stream, shift_jis); }
std::uint8_t read_key() { return platform::current_machine().read_key(); }
[[noreturn]] void exit(int status) { throw platform::ProgramExit{status}; }

}  // namespace dos
