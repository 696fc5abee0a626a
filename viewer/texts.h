// The viewer's console texts, Shift-JIS as DOS/V shows them.
#pragma once

namespace kalve_texts {

// One usage line to an entry, each as it goes out.
// clang-format off
inline constexpr const char* usage[] = {
    // ＫＡＬＶＥ version1.01 for DOS/V
    "\x82\x6a\x82\x60\x82\x6b\x82\x75\x82\x64 version1.01 for DOS/V\n",
    "Copyright (C) 2026 the kalve project. Free to use and share.\n",
    // 使用法：kalve <filename> [<option>]
    "\x8e\x67\x97\x70\x96\x40\x81\x46kalve <filename> [<option>]\n",
    //   <filename>：ＣＧファイル名
    "  <filename>\x81\x46\x82\x62\x82\x66\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\n",
    //   [<option>]：-5 screen5 BSAVE形式
    "  [<option>]\x81\x46-5 screen5 BSAVE\x8c\x60\x8e\xae\n",
    //               -7 screen7 BSAVE形式
    "              -7 screen7 BSAVE\x8c\x60\x8e\xae\n",
    //               -8 screen8 BSAVE形式(モノクロ８階調)
    "              -8 screen8 BSAVE\x8c\x60\x8e\xae(\x83\x82\x83\x6d\x83\x4e\x83\x8d\x82\x57\x8a\x4b\x92\xb2)\n",
    //               -9 screen8 BSAVE形式(256色,縦横ともドット間引き)
    "              -9 screen8 BSAVE\x8c\x60\x8e\xae(256\x90\x46,\x8f\x63\x89\xa1\x82\xc6\x82\xe0\x83\x68\x83\x62\x83\x67\x8a\xd4\x88\xf8\x82\xab)\n",
    //               -0 screen8 BSAVE形式(256色,縦のみドット間引き)
    "              -0 screen8 BSAVE\x8c\x60\x8e\xae(256\x90\x46,\x8f\x63\x82\xcc\x82\xdd\x83\x68\x83\x62\x83\x67\x8a\xd4\x88\xf8\x82\xab)\n",
    //               -1 screen8 BSAVE形式(256色,間引きなし)
    "              -1 screen8 BSAVE\x8c\x60\x8e\xae(256\x90\x46,\x8a\xd4\x88\xf8\x82\xab\x82\xc8\x82\xb5)\n",
};
// clang-format on

// ファイルが見つかりません
inline constexpr char not_found[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";

// A read of the file that failed: the view ends there, and this follows at the prompt.
// ファイルが読み込めません
inline constexpr char read_failed[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";

}  // namespace kalve_texts
