// The built VELDRAN and MORVISK: console bytes, exit statuses and what is
// left on disk, for every line of their failure tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "generated/catalogue.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Runs each built converter with chosen words on its command line and compares the exit status,
// both output streams and the files left behind with what is expected. A table made from the
// catalogue at start-up supplies the program, its expected texts and its file sizes, and every
// test runs once for each row. The fixture picks the program from the current row and gives each
// test a folder for its inputs and outputs. Refusals are expected on standard output with status
// 1, a failed write on standard error with status 255.
struct Converter {
    const char* program;
    const char* title;
    const char* usage;
    std::size_t input_bytes, output_bytes;
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Each converter of the catalogue, with the title and usage lines that every converter's are made
// like: "Veldran version1.00", "使用法：VELDRAN <sc5filename> <bmpfilename>".
const std::vector<Converter> converters = [] {
    // Static, because the table keeps bare pointers into these strings and outlives this function.
    static std::vector<std::string> texts;  // the lines the table points at
    // Two strings are added per converter, so the vector never grows past this reservation. A
    // reallocation would move the strings and could leave the pointers already taken dangling.
    texts.reserve(2 * std::size(catalogue::converters));
    std::vector<Converter> table;
    for (const catalogue::Converter& c : catalogue::converters) {
        const std::string name = c.program;
        // Only the first letter keeps its case: "VELDRAN" becomes "V" + "eldran".
        texts.push_back(name.substr(0, 1) + lower(name.substr(1)) + " version1.00\n");
        const char* title = texts.back().c_str();
        texts.push_back("使用法：" + name + " <sc" + std::to_string(c.kind.screen) + "filename> <" + lower(c.to) +
                        "filename>\n");
        table.push_back({c.program, title, texts.back().c_str(), c.kind.file_bytes, c.bytes});
    }
    return table;
}();

// GoogleTest finds this by argument-dependent lookup; without it a failing test would show the
// struct as raw bytes.
void PrintTo(const Converter& c, std::ostream* os) { *os << c.program; }

const std::string not_found = test::dos_text("ファイルが見つかりません\n");
const std::string cannot_open = test::dos_text("ファイルがオープンできません\n");

class ConverterCli : public ::testing::TestWithParam<Converter> {
protected:
    test::ExecResult run(const std::vector<std::string>& args) {
        return test::run_executable(test::built(GetParam().program), args);
    }
    test::TempDir dir;
};

// The output is taken apart from both ends: the title in front, the usage line at the back, and
// what remains between them must be one line of notice.
TEST_P(ConverterCli, no_argument_prints_three_lines) {
    const test::ExecResult r = run({});
    EXPECT_EQ(r.status, 0);
    const std::string title = test::dos_text(GetParam().title), usage = test::dos_text(GetParam().usage);
    // An assertion that ends the test, since the cut below relies on both texts being in place.
    ASSERT_TRUE(r.out.starts_with(title) && r.out.ends_with(usage)) << r.out;
    const std::string notice = r.out.substr(title.size(), r.out.size() - title.size() - usage.size());
    // The first line feed must also be the last character, which allows one line only: "abc\r\n"
    // has 5 characters and its line feed at 4. More than 2 characters means there is text before
    // the line end.
    EXPECT_TRUE(notice.size() > 2 && notice.ends_with("\r\n") && notice.find('\n') == notice.size() - 1) << notice;
    EXPECT_EQ(r.err, "");
}

TEST_P(ConverterCli, missing_input_creates_no_output) {
    const test::ExecResult r = run({dir.path("missing.sc").string(), dir.path("out.bmp").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, not_found);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(dir.path("out.bmp")));
    // With the output word left out as well, the missing input is still what is reported: the
    // input is checked first.
    EXPECT_EQ(run({dir.path("missing.sc").string()}).out, not_found);
    fs::create_directory(dir.path("folder.sc"));  // a folder is no file to DOS
    const test::ExecResult folder = run({dir.path("folder.sc").string(), dir.path("out.bmp").string()});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.out, not_found);
    EXPECT_FALSE(fs::exists(dir.path("out.bmp")));
}

TEST_P(ConverterCli, output_that_cannot_be_opened) {
    const Bytes input = test::noise(GetParam().input_bytes, 2);
    const std::string in = dir.write("in.sc", input);
    fs::create_directory(dir.path("ro"));
    // Without the write permission no file can be created in the folder, though it can be entered
    // and listed.
    fs::permissions(dir.path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory(dir.path("folder"));
    // A lone input counts as an output that cannot be opened, just like an empty name, a path
    // through folders that do not exist, and a folder.
    std::vector<std::vector<std::string>> cases = {
        {in},
        {in, ""},
        {in, dir.path("no/such/folder/out.bmp").string()},
        {in, dir.path("folder").string()},
    };
    if (::geteuid() != 0) cases.push_back({in, dir.path("ro/out.bmp").string()});  // root writes anywhere
    for (const auto& args : cases) {
        const test::ExecResult r = run(args);
        // The number of words tells the lone input (1) from the other cases (2).
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out, cannot_open);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(test::read_file(in), input);
}

// Opening the output for writing would empty the input if both are one file. Comparing names is
// not enough to notice it: a hard link has a path of its own and nothing in it points back to the
// input.
TEST_P(ConverterCli, the_input_under_another_name_is_refused_and_kept) {
    const Bytes input = test::noise(GetParam().input_bytes, 4);
    const std::string in = dir.write("in.sc", input);
    fs::create_symlink(in, dir.path("symlink.sc"));
    fs::create_hard_link(in, dir.path("hardlink.sc"));
    fs::create_directory(dir.path("sub"));
    // Joining paths does not shorten "sub/..", so the program is given a different spelling of the
    // same path; "sub" has to exist for it to resolve.
    for (const std::string& out : {in, (dir.path("sub") / ".." / "in.sc").string(), dir.path("symlink.sc").string(),
                                   dir.path("hardlink.sc").string()}) {
        const test::ExecResult r = run({in, out});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.out, cannot_open) << out;
        EXPECT_EQ(test::read_file(in), input) << out;
    }
}

// An earlier output that is a screen image file itself (the BSAVE identifier, and a header's length
// at least) may be the input reached by a name no identity check sees through: it is refused as the
// input is, and kept, also through a symbolic link. Shorter, or with another first byte, it is an
// earlier output like any other, and replaced.
TEST_P(ConverterCli, an_output_that_holds_a_screen_image_is_kept) {
    const std::string in = dir.write("in.sc", test::noise(GetParam().input_bytes, 10));
    Bytes picture = test::noise(GetParam().input_bytes, 11);
    // Noise may begin with any byte, so the identifier is set by hand.
    picture[0] = 0xFE;
    const struct {
        const char* name;
        Bytes earlier;
        // True: status 1 and the earlier bytes unchanged. False: status 0 and a complete new
        // output. The limit lies between header.sc with 7 bytes and six_bytes.sc with 6;
        // earlier.bmp has FEh too, but as its third byte.
        bool kept;
    } cases[] = {
        {"picture.sc", picture, true},
        {"header.sc", {0xFE, 0, 0, 0, 0, 0, 0}, true},
        {"six_bytes.sc", {0xFE, 0, 0, 0, 0, 0}, false},
        {"earlier.bmp", {'B', 'M', 0xFE, 0, 0, 0, 0, 0}, false},
        {"empty.bmp", {}, false},
    };
    for (const auto& c : cases) {
        const std::string out = dir.write(c.name, c.earlier);
        const test::ExecResult r = run({in, out});
        EXPECT_EQ(r.status, c.kept ? 1 : 0) << c.name;
        EXPECT_EQ(r.out, c.kept ? cannot_open : "") << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        if (c.kept)
            EXPECT_EQ(test::read_file(out), c.earlier) << c.name;
        else
            EXPECT_EQ(test::read_file(out).size(), GetParam().output_bytes) << c.name;
    }
    // The target is relative and resolves from the link's own folder, where the loop above left
    // picture.sc unchanged.
    fs::create_symlink("picture.sc", dir.path("link.sc"));
    const test::ExecResult r = run({in, dir.path("link.sc").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, cannot_open);
    // Looks at the link itself: replacing it by a plain file would spare the picture, yet still be
    // wrong.
    EXPECT_TRUE(fs::is_symlink(dir.path("link.sc")));
    EXPECT_EQ(test::read_file(dir.path("picture.sc")), picture);
}

TEST_P(ConverterCli, success_prints_nothing) {
    const std::string in = dir.write("in.sc", test::noise(GetParam().input_bytes, 6));
    const test::ExecResult r = run({in, dir.path("a.bmp").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::read_file(dir.path("a.bmp")).size(), GetParam().output_bytes);
}

// More words than an input and an output, as a pattern matching three files gives them: the usage
// text, status 1, and no file opened, made or changed.
TEST_P(ConverterCli, more_words_than_two_change_no_file) {
    const Bytes a = test::noise(GetParam().input_bytes, 8), b = test::noise(GetParam().input_bytes, 9);
    const std::string in = dir.write("a.sc", a), second = dir.write("b.sc", b);
    // The expected text comes from a run without arguments, so the two outputs must be identical
    // and only the status differs, 0 there and 1 here.
    const std::string usage = run({}).out;
    // In the first list b.sc stands where the output belongs, so a program that ignored the third
    // word would take it for the file to write. In the second the extra word looks like an option
    // and counts all the same.
    for (const std::vector<std::string>& args : {std::vector<std::string>{in, second, dir.path("c.sc").string()},
                                                 std::vector<std::string>{in, dir.path("new.bmp").string(), "-x"}}) {
        const test::ExecResult r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(test::read_file(in), a);
    EXPECT_EQ(test::read_file(second), b);
    EXPECT_FALSE(fs::exists(dir.path("c.sc")));
    EXPECT_FALSE(fs::exists(dir.path("new.bmp")));
}

// /dev/full opens like any file and fails each write for lack of space, so the run gets past the
// checks on opening and fails only when it writes.
TEST_P(ConverterCli, full_disk_gives_255_and_says_so) {
    const std::string in = dir.write("in.sc", test::noise(GetParam().input_bytes, 7));
    const test::ExecResult r = run({in, "/dev/full"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, test::dos_text("ファイルに書き込めません\n"));
}

// No input byte at all is still a valid input: the output has its full size, and its last byte
// shows that missing bytes count as FFh.
TEST_P(ConverterCli, empty_input_converts_completely) {
    const std::string in = dir.write("empty.sc", {});
    EXPECT_EQ(run({in, dir.path("out.bmp").string()}).status, 0);
    const Bytes out = test::read_file(dir.path("out.bmp"));
    ASSERT_EQ(out.size(), GetParam().output_bytes);
    EXPECT_EQ(out.back(), 0xFF);
}

// Names each test after its program instead of a number. GoogleTest accepts only letters, digits
// and underscores here, and no name twice.
INSTANTIATE_TEST_SUITE_P(Both, ConverterCli, ::testing::ValuesIn(converters),
                         [](const auto& p) { return std::string(p.param.program); });

}  // namespace
