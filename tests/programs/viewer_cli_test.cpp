// The built kalve: usage text, the not-found message, exit statuses, the
// option rules, and the snapshot setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "generated/catalogue.h"
#include "support.h"
#include "viewer/kalve.h"

namespace {

namespace fs = std::filesystem;

// The title, the notice, the usage line and the file's, then each view's line, as the catalogue has
// them, in its order.
const std::vector<std::optional<std::string>> usage_lines = [] {
    // Four entries are fixed here, and the loop below relies on that count to recognise the first
    // view. The empty optional marks a line whose wording is left open; expect_usage then asks
    // only that it is not blank.
    std::vector<std::optional<std::string>> lines = {
        "ＫＡＬＶＥ version1.01 for DOS/V\n",
        std::nullopt,  // the notice line, ours to word
        "使用法：kalve <filename> [<option>]\n",
        "  <filename>：ＣＧファイル名\n",
    };
    // With four lines present the first view gets the label; later ones get fourteen blanks, the
    // label's width when the full-width colon takes two columns.
    for (const catalogue::View& v : catalogue::views)
        lines.push_back((lines.size() == 4 ? "  [<option>]：" : "              ") + std::string(v.usage) + "\n");
    return lines;
}();

void expect_usage(const test::ExecResult& r, const std::string& name) {
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.err, "") << name;
    // `at` is the offset of the first byte not yet matched, so each round compares one whole line
    // with its CR LF.
    std::size_t at = 0;
    for (const std::optional<std::string>& line : usage_lines) {
        const std::size_t end = r.out.find("\r\n", at);
        // This ASSERT leaves only expect_usage; the calling test goes on with its next case.
        ASSERT_NE(end, std::string::npos) << name << ": fewer lines than " << usage_lines.size();
        const std::string got = r.out.substr(at, end + 2 - at);
        if (line)
            EXPECT_EQ(got, test::dos_text(*line)) << name;
        else
            EXPECT_GT(got.size(), 2u) << name << ": empty notice line";
        at = end + 2;
    }
    // Equality here means that nothing follows the last expected line, not even an unfinished one.
    EXPECT_EQ(at, r.out.size()) << name << ": more lines than " << usage_lines.size();
}

class ViewerCli : public ::testing::Test {
protected:
    test::ExecResult kalve(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        return test::run_executable(test::built("kalve"), args, "/dev/null", env);
    }
    test::TempDir dir;
    // The initializer calls dir.write, so `dir` must stay declared before `file`.
    std::string file = dir.write("pic.sc5", test::noise(30375, 1));
};

// A digit after the '-' that is no view's.
std::string digit_of_no_view() {
    // Looked up at run time, so the usage test keeps a valid unknown option when the catalogue
    // gains or loses views.
    for (char digit = '0'; digit <= '9'; ++digit) {
        const std::string option{'-', digit};
        if (std::none_of(std::begin(catalogue::views), std::end(catalogue::views),
                         [&](const catalogue::View& v) { return v.option == option; }))
            return option;
    }
    throw std::logic_error("every digit is a view's");
}

TEST_F(ViewerCli, usage_text) {
    expect_usage(kalve({}), "no argument");
    expect_usage(kalve({file}), "no option");
    for (const std::string& option :
         {std::string("5"), std::string("-"), digit_of_no_view(), std::string("x5"), std::string("--")})
        expect_usage(kalve({file, option}), option);
}

TEST_F(ViewerCli, not_found_goes_to_standard_error_only) {
    // The last case names the folder itself, which must be reported like a missing file. The exit
    // status stays 0 in all four.
    for (const std::vector<std::string>& args : {std::vector<std::string>{dir.path("missing").string()},
                                                 {dir.path("missing").string(), "-5"},
                                                 {"-5", file},  // the option taken as the file name
                                                 {dir.path("").string(), "-5"}}) {
        const test::ExecResult r = kalve(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, test::dos_text("ファイルが見つかりません\n"));
    }
}

// The picture's size in each BIOS mode a view may show it in.
std::pair<int, int> mode_size(std::uint8_t mode) { return mode == 0x13 ? std::pair{320, 200} : std::pair{640, 480}; }

TEST_F(ViewerCli, views_print_nothing_and_snapshot_the_key_wait) {
    std::vector<std::pair<std::string, std::pair<int, int>>> cases{{"-5x", {640, 480}}};  // only "-5" is looked at
    for (const catalogue::View& v : catalogue::views) cases.emplace_back(v.option, mode_size(v.mode));
    for (const auto& [option, size] : cases) {
        const std::string png = dir.path(std::string("shot") + option + ".png").string();
        // The surplus words show that arguments after the option change nothing.
        const test::ExecResult r = kalve({file, option, "extra", "words"}, {"DOSV_SNAPSHOT=" + png});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out, "") << option;
        EXPECT_EQ(r.err, "") << option;
        const test::Bytes head = test::read_file(png);
        // A PNG starts with an 8-byte signature, then the IHDR chunk's length and type (8 bytes),
        // then width and height (4 bytes each): 24 bytes in all.
        ASSERT_GE(head.size(), 24u) << option;
        EXPECT_EQ(test::Bytes(head.begin() + 1, head.begin() + 4), (test::Bytes{'P', 'N', 'G'}));
        // Big-endian: a width of 640 is stored as 00 00 02 80, and 2 << 8 | 0x80 gives 640 again.
        const int w = head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19];
        const int h = head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23];
        EXPECT_EQ(std::pair(w, h), size) << option;
    }
}

// Only the catalogue's views show a picture, each in its mode: no other option after the '-' does.
TEST(ViewerOptions, agree_with_the_catalogue) {
    test::TempDir dir;
    const std::string file = dir.write("pic", test::noise(64167, 3));
    std::set<std::string> shown;
    // Covers the printable ASCII characters after the space, 21h to 7Eh.
    for (int c = 0x21; c < 0x7F; ++c) {
        const std::string option{'-', static_cast<char>(c)};
        const test::InProcessRun r = test::run_program(kalve::main_routine, {"kalve", file, option});
        // An option that shows no picture either never waits for a key or has its first wait in
        // text mode.
        if (r.key_waits.empty() || !r.key_waits[0].graphics) continue;
        shown.insert(option);
        bool listed = false;
        for (const catalogue::View& v : catalogue::views) {
            if (v.option != option) continue;
            listed = true;
            EXPECT_EQ(std::pair(r.key_waits[0].width, r.key_waits[0].height), mode_size(v.mode)) << option;
        }
        EXPECT_TRUE(listed) << option << " shows a picture but is no view of the catalogue";
    }
    // The loop above catches options that show a picture unlisted; this one catches listed views
    // that never did.
    for (const catalogue::View& v : catalogue::views)
        EXPECT_TRUE(shown.count(v.option)) << v.option << " is in the catalogue but shows nothing";
}

TEST_F(ViewerCli, short_header_sets_no_graphics_mode) {
    // The converter tests find the pixels at offset 7, so 6 is the longest incomplete header.
    for (std::size_t length : {0u, 1u, 6u}) {
        const std::string shortfile = dir.write("short", test::noise(length, 2));
        // All lengths share this path, so a snapshot written for one would also fail the lengths
        // after it.
        const std::string png = dir.path("short.png").string();
        const test::ExecResult r = kalve({shortfile, "-9"}, {"DOSV_SNAPSHOT=" + png});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_FALSE(fs::exists(png)) << "a text-mode key wait writes no snapshot";
    }
}

}  // namespace
