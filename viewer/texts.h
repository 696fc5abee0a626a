// The viewer's console texts, Shift-JIS as DOS/V shows them.
#pragma once

namespace kalve_texts {

// The usage text's first lines, one to an entry, each as it goes out; each view's line follows
// (viewer/kalve.h), the first after option_lead, the others after option_indent.
// clang-format off
inline constexpr const char* usage[] = {
    // ＫＡＬＶＥ version1.01 for DOS/V
    "\x82\x6a\x82\x60\x82\x6b\x82\x75\x82\x64 version1.01 for DOS/V\n",
    "Copyright (C) 2026 the kalve project. Free to use and share.\n",
    // 使用法：kalve <filename> [<option>]
    "\x8e\x67\x97\x70\x96\x40\x81\x46kalve <filename> [<option>]\n",
    //   <filename>：ＣＧファイル名
    "  <filename>\x81\x46\x82\x62\x82\x66\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\n",
};
//   [<option>]：
inline constexpr char option_lead[] = "  [<option>]\x81\x46";
inline constexpr char option_indent[] = "              ";
// clang-format on

// ファイルが見つかりません
inline constexpr char not_found[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";

// A read of the file that failed: the view ends there, and this follows at the prompt.
// ファイルが読み込めません
inline constexpr char read_failed[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";

}  // namespace kalve_texts
