// The converters' console texts, Shift-JIS as DOS/V shows them.
#pragma once

namespace converter_texts {

inline constexpr char veldran_title[] = "Veldran version1.00\n";
inline constexpr char morvisk_title[] = "Morvisk version1.00\n";
inline constexpr char notice[] = "Copyright (C) 2026 the kalve project. Free to use and share.\n";
// 使用法：VELDRAN <sc5filename> <bmpfilename>
inline constexpr char veldran_usage[] = "\x8e\x67\x97\x70\x96\x40\x81\x46VELDRAN <sc5filename> <bmpfilename>\n";
// 使用法：MORVISK <sc8filename> <bmpfilename>
inline constexpr char morvisk_usage[] = "\x8e\x67\x97\x70\x96\x40\x81\x46MORVISK <sc8filename> <bmpfilename>\n";
// ファイルが見つかりません
inline constexpr char not_found[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";
// ファイルがオープンできません
inline constexpr char cannot_open[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";

// The failures on the way, each on standard error with status 255; the old output is kept.
// ファイルが読み込めません
inline constexpr char read_failed[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";
// ファイルに書き込めません
inline constexpr char write_failed[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";
// ファイルがクローズできません
inline constexpr char close_failed[] = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x83\x4e\x83\x8d\x81\x5b\x83\x59\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";

}  // namespace converter_texts
