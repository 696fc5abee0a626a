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

}  // namespace converter_texts
