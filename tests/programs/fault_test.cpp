// Faults around the built programs: unreadable, odd or endless inputs,
// outputs that cannot be written, awkward names, no standard input. None may
// crash or hang a program, or cost the user's input a byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "generated/catalogue.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Runs every converter and every view of the catalogue on inputs and surroundings that are out of
// the ordinary, and checks status, messages and files. The fixture evens out the two kinds of
// program: it builds the command line each one takes and tells the tests which kind is running.
// That matters for a refused input, which a converter reports on standard output with status 1 and
// a view on standard error with status 0. Inputs that arrive slowly or never end come through a
// FIFO fed by a second thread.
constexpr int nobody = 65534;
const std::string not_found = test::dos_text("ファイルが見つかりません\n");
const std::string cannot_open = test::dos_text("ファイルがオープンできません\n");

struct Reader {
    const char* program;
    const char* option;  // kalve's, or nullptr for a converter
    std::size_t needed;  // bytes it reads at most
    // 0 for a view; the tests look at it for converters only.
    std::size_t output_bytes;
};

// Every converter and every view of the catalogue. A view of 256 colours with nothing thinned shows
// the first 200 rows only, and reads no further.
const std::vector<Reader> readers = [] {
    std::vector<Reader> r;
    for (const catalogue::Converter& c : catalogue::converters)
        r.push_back({c.program, nullptr, c.kind.file_bytes, c.bytes});
    for (const catalogue::View& v : catalogue::views)
        r.push_back({v.program, v.option, v.thins == "nothing" ? 7u + 200u * 256u : v.kind.file_bytes, 0});
    return r;
}();

void PrintTo(const Reader& r, std::ostream* os) { *os << r.program << (r.option ? r.option : ""); }

class Faults : public ::testing::TestWithParam<Reader> {
protected:
    // Lets other users list and enter the folder, so that a run under another user id can reach
    // the input; they still cannot create files in it.
    Faults() {
        fs::permissions(dir.path(""), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    }

    // For a view the second word is its option and the output is ignored; a converter without a
    // given output gets out.bmp.
    std::vector<std::string> args(const std::string& input, const std::string& output = "") const {
        if (GetParam().option) return {input, GetParam().option};
        return {input, output.empty() ? dir.path("out.bmp").string() : output};
    }
    test::ExecResult run(const std::vector<std::string>& a, test::ExecOptions o = {}) const {
        return test::run_executable(test::built(GetParam().program), a, o);
    }
    bool converter() const { return GetParam().option == nullptr; }

    // A FIFO fed by a thread: the bytes, then the writer closes, or stays open
    // until the program has ended.
    test::ExecResult run_on_fifo(const Bytes& bytes, bool keep_open) {
        const std::string fifo = dir.path("fifo").string();
        ::mkfifo(fifo.c_str(), 0644);
        std::atomic<bool> program_done = false;
        // Opening a FIFO for writing blocks until someone opens it for reading, so this cannot be
        // done on the thread that starts the program.
        std::thread writer([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            std::size_t at = 0;
            while (at < bytes.size()) {
                // A write may take only part of the bytes; the loop carries on from where it
                // stopped.
                const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            while (keep_open && !program_done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(fd);
        });
        test::ExecOptions o;
        o.timeout_ms = 10000;
        const test::ExecResult r = run(args(fifo), o);
        // Set only after the run has ended: until then a writer that stays open keeps the program
        // from seeing an end of file.
        program_done = true;
        if (r.status == -2) {  // the program hung on the FIFO: let the writer go
            // If the program never opened the FIFO, the writer is still blocked in its own open. A
            // non-blocking open for reading succeeds at once and releases it; otherwise the join
            // below would wait for ever.
            const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            ::close(fd);
        }
        // The thread uses this function's locals by reference, so it must end before they do.
        writer.join();
        return r;
    }

    test::TempDir dir;
};

TEST_P(Faults, a_folder_as_input_is_not_found) {
    fs::create_directory(dir.path("folder"));
    const test::ExecResult r = run(args(dir.path("folder").string()));
    EXPECT_EQ(r.status, converter() ? 1 : 0);
    EXPECT_EQ(converter() ? r.out : r.err, not_found);
    EXPECT_FALSE(fs::exists(dir.path("out.bmp")));
}

TEST_P(Faults, an_unreadable_input_is_not_found) {
    const Bytes input = test::noise(GetParam().needed, 11);
    const std::string in = dir.write("secret", input);
    fs::permissions(in, fs::perms::owner_write);  // write-only
    test::ExecOptions o;
    o.as_uid = nobody;  // root reads anything
    const test::ExecResult r = run(args(in), o);
    EXPECT_EQ(r.status, converter() ? 1 : 0);
    EXPECT_EQ(converter() ? r.out : r.err, not_found);
    EXPECT_FALSE(fs::exists(dir.path("out.bmp")));
    // Reading is allowed again so that the comparison below also works when the tests do not run
    // as root.
    fs::permissions(in, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(test::read_file(in), input);
}

TEST_P(Faults, a_fifo_whose_writer_closes_early) {
    const test::ExecResult r = run_on_fifo(test::noise(1000, 12), false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    if (converter()) {
        const Bytes out = test::read_file(dir.path("out.bmp"));
        ASSERT_EQ(out.size(), GetParam().output_bytes);
        // Where the pixel rows begin, counted back from the end: 212 rows of 128 bytes are 27136,
        // of 256 bytes 54272. A BMP stores its bottom row first, and that row comes from the end
        // of the screen data, far beyond the 1000 bytes sent.
        const std::size_t bottom_row = out.size() - 212 * (GetParam().program == std::string("VELDRAN") ? 128 : 256);
        EXPECT_EQ(out[bottom_row], 0xFF) << "missing bytes read as FFh";
    }
}

TEST_P(Faults, nothing_is_read_past_what_is_needed) {
    // The FIFO holds exactly the bytes needed and stays open: one read more would wait for ever.
    const Bytes input = test::noise(GetParam().needed, 13);
    const test::ExecResult r = run_on_fifo(input, true);
    EXPECT_EQ(r.status, 0) << "-2 means it waited for a byte it does not need";
    EXPECT_EQ(r.out + r.err, "");
    if (converter()) {
        // The same bytes from a plain file must give the same output: a FIFO may hand them over in
        // smaller pieces than asked for, and none may be lost or misplaced.
        test::TempDir same;
        const std::string file = same.write("in", input);
        ASSERT_EQ(test::run_executable(test::built(GetParam().program), {file, same.path("out.bmp").string()}).status,
                  0);
        EXPECT_EQ(test::read_file(dir.path("out.bmp")), test::read_file(same.path("out.bmp")));
    }
}

TEST_P(Faults, names_with_spaces_and_non_ascii_bytes) {
    // The 100 bytes beyond what is needed must neither disturb the run nor cause a message.
    const Bytes input = test::noise(GetParam().needed + 100, 14);
    // Some of these bytes are no valid UTF-8, here and in the output's name, so a program has to
    // pass names on as plain bytes.
    const std::string in = dir.write("in put \xc3\xa9 \x82\xa0.sc", input);
    const std::string out = dir.path("out \xff\xfe \xe6\x97\xa5.bmp").string();
    const test::ExecResult r = run(args(in, out));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    if (converter()) {
        EXPECT_EQ(fs::file_size(out), GetParam().output_bytes);
    }
    EXPECT_EQ(test::read_file(in), input);
}

TEST_P(Faults, no_standard_input_for_the_key_wait) {
    const std::string in = dir.write("in", test::noise(GetParam().needed, 15));
    test::ExecOptions closed;
    closed.close_stdin = true;
    closed.timeout_ms = 5000;
    // The first round leaves standard input at its end, the second closes it. A converter finds
    // its own output of the first round in the second and replaces it.
    for (const test::ExecOptions& o : {test::ExecOptions{}, closed}) {
        const test::ExecResult r = run(args(in), o);
        EXPECT_EQ(r.status, 0) << (o.close_stdin ? "closed" : "at its end");
        EXPECT_EQ(r.out + r.err, "");
    }
}

// The option's first character is left out because GoogleTest allows only letters, digits and
// underscores in a name: "-x" would give "_x".
INSTANTIATE_TEST_SUITE_P(Programs, Faults, ::testing::ValuesIn(readers), [](const auto& p) {
    return std::string(p.param.program) + (p.param.option ? std::string("_") + (p.param.option + 1) : "");
});

TEST(ConverterFaults, output_in_a_read_only_folder) {
    test::TempDir dir;
    fs::permissions(dir.path(""), fs::perms::all);
    const Bytes input = test::noise(30375, 16);
    const std::string in = dir.write("in.sc5", input);
    // The other user may write the input and its folder, so that only the folder "ro" stands in
    // the way, and the unchanged input at the end is not owed to its permissions.
    fs::permissions(in, fs::perms::all);
    fs::create_directory(dir.path("ro"));
    fs::permissions(dir.path("ro"),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    test::ExecOptions o;
    o.as_uid = nobody;
    for (const char* program : {"VELDRAN", "MORVISK"}) {
        const test::ExecResult r = test::run_executable(test::built(program), {in, dir.path("ro/out.bmp").string()}, o);
        EXPECT_EQ(r.status, 1) << program;
        EXPECT_EQ(r.out, cannot_open) << program;
        EXPECT_FALSE(fs::exists(dir.path("ro/out.bmp")));
    }
    EXPECT_EQ(test::read_file(in), input);
}

}  // namespace
