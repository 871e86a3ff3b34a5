#!/usr/bin/env bash
# Builds the benchmark programs in Release, runs every one of them with
# repetitions and prints the three tables of docs/performance.md from the
# one run: the performance table (for each row, the median time of our
# benchmark over the median time of the peer's), the scaling table (for
# each row, the time of a call on one thread and how many more calls a
# second the process makes on 8 threads, ours beside the peer's) and the
# table by text length (for each row, our median time over the peer's at
# each length of text, and our time a byte at the two longest).
#
# Usage: bench/run.sh [-r REPETITIONS] [-t MIN_TIME_SECONDS] [-b BUILD_DIR]
#
# Each program is mapped to its rows by the tables below; a program or a
# benchmark that no row names is reported, so that a new benchmark is one
# new row.  The performance table's times are CPU times, which a loaded
# machine disturbs less than wall-clock times; the scaling table's are
# wall-clock times, since what it measures is the time threads spend
# waiting for each other.  The repetitions of a program's benchmarks run
# interleaved in random order, so that a burst of load on the host falls on
# both sides of a row rather than on one.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=5
min_time=0.3
build=build/bench
while getopts "r:t:b:" opt; do
  case $opt in
    r) repetitions=$OPTARG ;;
    t) min_time=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-r REPETITIONS] [-t MIN_TIME_SECONDS] [-b BUILD_DIR]" >&2; exit 2 ;;
  esac
done

# program | our benchmark | peer benchmark | operation | peer
# (sortcmp_bench's BM_load_tree, a load of the whole tree, has no peer and
# so no row; it is reported below as in no row.)
rows=$(cat <<'ROWS'
chtoint_bench|BM_kel_chtoi4|BM_from_chars_i32|text to 32-bit integer, 1024 mixed texts|`std::from_chars`
chtoint_bench|BM_kel_chtoi4|BM_strtol_i32|text to 32-bit integer, 1024 mixed texts|`strtol`
chtoint_bench|BM_kel_chtoi8|BM_from_chars_i64|text to 64-bit integer, 1024 mixed texts|`std::from_chars`
chtoint_bench|BM_kel_chtoi8|BM_strtoll_i64|text to 64-bit integer, 1024 mixed texts|`strtoll`
ctype_bench|BM_kel_toupper|BM_std_toupper|upper case of 4 KiB of text through the character table|`toupper`
ctype_bench|BM_kel_unsignstrcmp|BM_strcmp|unsigned compare of 4 KiB texts equal but for the end|`strcmp`
numeric_bench|BM_kel/0/38|BM_gmp/0/38|exact numeric add, 38 digits|GMP `mpz_add`
numeric_bench|BM_kel/0/77|BM_gmp/0/77|exact numeric add, 77 digits|GMP `mpz_add`
numeric_bench|BM_kel/1/38|BM_gmp/1/38|exact numeric multiply, 38 digits|GMP `mpz_mul`
numeric_bench|BM_kel/1/77|BM_gmp/1/77|exact numeric multiply, 77 digits|GMP `mpz_mul`
numeric_bench|BM_kel/2/38|BM_gmp/2/38|exact numeric divide, 38 digits|GMP `mpz_tdiv_q`
numeric_bench|BM_kel/2/77|BM_gmp/2/77|exact numeric divide, 77 digits|GMP `mpz_tdiv_q`
numeric_bench|BM_kel_text_out/38|BM_gmp_text_out/38|exact numeric to text, 38 digits|GMP `mpz_get_str`
numeric_bench|BM_kel_text_out/77|BM_gmp_text_out/77|exact numeric to text, 77 digits|GMP `mpz_get_str`
numeric_bench|BM_kel_text_in/38|BM_gmp_text_in/38|text to exact numeric, 38 digits|GMP `mpz_set_str`
numeric_bench|BM_kel_text_in/77|BM_gmp_text_in/77|text to exact numeric, 77 digits|GMP `mpz_set_str`
numeric_bench|BM_mny/0|BM_int128/0|8-byte money add|`__int128`
numeric_bench|BM_mny/1|BM_int128/1|8-byte money multiply|`__int128`
numeric_bench|BM_mny/2|BM_int128/2|8-byte money divide|`__int128`
mnytext_bench|BM_kel_mnytochar|BM_snprintf_money|8-byte money to text|`snprintf` of the same text
mnyconv_bench|BM_MoneyToChar/4|BM_SnprintfMoney/4|conversion: `keln_moneytochar`, 1024 values, four decimals, room 32|`snprintf` of the same text
mnyconv_bench|BM_MoneyToChar/0|BM_SnprintfMoney/0|conversion: `keln_moneytochar`, 1024 values, two decimals (rounded), room 32|`snprintf` of the same text, rounded in integers
datetime_bench|BM_kel_format/numeric_style_112|BM_strftime/numeric_Ymd|date style 112 to text|`strftime("%Y%m%d")`
datetime_bench|BM_kel_format/named_style_0|BM_strftime/named_b_e_Y_l_M_p|date style 0 to text (month names, 12-hour time)|`strftime("%b %e %Y %l:%M%p")`
dateconv_bench|BM_kel_datetochar/style_112|BM_strftime/Ymd|conversion: `keln_datetochar`, style 112, utf8 locale|`strftime("%Y%m%d")`
dateconv_bench|BM_kel_datetochar/style_0|BM_strftime/b_e_Y_l_M_p|conversion: `keln_datetochar`, style 0 (month names, 12-hour time), utf8 locale|`strftime("%b %e %Y %l:%M%p")`
datetime_bench|BM_kel_datecrack|BM_chrono_year_month_day|day number to year, month, day, day of year, weekday|`std::chrono::year_month_day` (fewer fields)
dateparse_bench|BM_ParseMonthName_Kel|BM_ParseMonthName_Strptime|parse `Jan 5 2000 10:20PM` (month name, 12-hour time)|`strptime("%b %d %Y %I:%M%p")`
dateparse_bench|BM_ParseIso_Kel|BM_ParseIso_Strptime|parse `2000-01-05 10:20:30`|`strptime("%Y-%m-%d %H:%M:%S")`
thrd_bench|BM_keln_mutex/1|BM_std_recursive_mutex/1|uncontended mutex take + release|`std::recursive_mutex`
thrd_bench|BM_keln_mutex/2|BM_std_recursive_mutex/2|uncontended mutex take + release, nested twice|`std::recursive_mutex`
lm_bench|BM_find_chained|BM_find_unordered_map|list manager find, 10,000 string keys, chained table|`std::unordered_map`
lm_bench|BM_find_open|BM_find_unordered_map|list manager find, 10,000 string keys, open-addressing table|`std::unordered_map`
lm_bench|BM_add_chained|BM_add_unordered_map|list manager add of 10,000 keys (make, add all, release), chained|`std::unordered_map` (copies its keys)
lm_bench|BM_add_open|BM_add_unordered_map|list manager add of 10,000 keys (make, add all, release), open|`std::unordered_map` (copies its keys)
conv_bench|BM_TypicalRequest|BM_FromCharsInt32|conversion: typical request, `kel_conv_func(ctx, 0, 8)` and `keln_chartoi4`, 1024 mixed texts|`std::from_chars<int32_t>`
conv_bench|BM_CharToFlt8|BM_FromCharsDouble|conversion: `keln_chartoflt8`, 1024 mixed texts|`std::from_chars<double>`
conv_bench|BM_CharToFlt8|BM_StrtodL|conversion: `keln_chartoflt8`, 1024 mixed texts|`strtod_l` (C locale)
conv_bench|BM_CharToNum38|BM_GmpSetStr38|conversion: `keln_chartonum`, 38 digits|GMP `mpz_set_str`
conv_bench|BM_CharToBin|BM_PlainHexTable|conversion: `keln_chartobin`, 1024 texts of 8 to 126 digits|plain table decoder
conv_bench|BM_CharToBin|BM_OpensslHexstr2buf|conversion: `keln_chartobin`, 1024 texts of 8 to 126 digits|`OPENSSL_hexstr2buf`
sortcmp_bench|BM_sortorder_nocase|BM_icu_secondary|sort order `nocase` of iso_1, 1024 pairs of Latin-1 text|ICU `ucol_strcoll` (root, secondary strength, UTF-16 text)
sortcmp_bench|BM_sortorder_noaccent|BM_icu_primary|sort order `noaccent` of iso_1, the same pairs|ICU `ucol_strcoll` (root, primary strength)
sortcmp_bench|BM_binary_memhilo|BM_binary_memcmp|binary order (`kel_memhilo`), the same pairs|`memcmp` and the lengths
sortcmp_bench|BM_binary_memhilo|BM_binary_memcmp_exported|binary order (`kel_memhilo`), the same pairs|the same order on one `memcmp`, exported from a shared library
wire_bench|BM_kel_scramble30|BM_aes128ecb_4blocks|scramble a 30-byte text (4 blocks, 9 FEAL-8 encipherments each)|AES-128-ECB of 4 blocks through EVP (reference only)
wire_bench|BM_kel_rsa1024_encrypt|BM_evp_rsa1024_encrypt|RSA-1024 OAEP encrypt, 30 bytes|`EVP_PKEY_encrypt`, fresh `EVP_PKEY_CTX` per message
wire_bench|BM_kel_rsa1024_decrypt|BM_evp_rsa1024_decrypt|RSA-1024 OAEP decrypt, 30 bytes|`EVP_PKEY_decrypt`, fresh `EVP_PKEY_CTX` per message
cfg_bench|BM_ParseOurs/1|BM_ParseInih/1|configuration file parse and drop, 1 MiB|inih (callback only, stores nothing)
cfg_bench|BM_ParseOurs/1|BM_ParseGKeyFile/1|configuration file parse and drop, 1 MiB|GLib `GKeyFile`
cfg_bench|BM_ParseOurs/16|BM_ParseInih/16|configuration file parse and drop, 16 MiB|inih (callback only, stores nothing)
cfg_bench|BM_ParseOurs/16|BM_ParseGKeyFile/16|configuration file parse and drop, 16 MiB|GLib `GKeyFile`
cfg_bench|BM_SmallAllocRegion|BM_SmallAllocMalloc|region manager: 1024 allocations of 8 to 128 bytes, then their frees|glibc `malloc`
cfg_bench|BM_SmallAllocRegion|BM_SmallAllocPmrPool|region manager: 1024 allocations of 8 to 128 bytes, then their frees|`std::pmr::unsynchronized_pool_resource`
csconv_bench|Latin1252to850/engine/200|Latin1252to850/icu_ucnv_convert/200|`keln_charset_convert` cp1252 to cp850, 200 bytes of Latin text (handles kept per thread)|ICU `ucnv_convert`
csconv_bench|Latin1252to850/engine/4000|Latin1252to850/icu_ucnv_convert/4000|`keln_charset_convert` cp1252 to cp850, 4000 bytes of Latin text|ICU `ucnv_convert`
csconv_bench|Latin1252to850/engine/4000|Latin1252to850/glibc_iconv/4000|`keln_charset_convert` cp1252 to cp850, 4000 bytes of Latin text|glibc `iconv` (open, convert, close)
csconv_bench|SjisToEucjp/engine/200|SjisToEucjp/icu_ucnv_convert/200|`keln_charset_convert` Shift-JIS to EUC-JP, 200 bytes of Japanese|ICU `ucnv_convert`
csconv_bench|SjisToEucjp/engine/4000|SjisToEucjp/icu_ucnv_convert/4000|`keln_charset_convert` Shift-JIS to EUC-JP, 4000 bytes of Japanese|ICU `ucnv_convert`
csconv_bench|SjisToEucjp/engine/4000|SjisToEucjp/glibc_iconv/4000|`keln_charset_convert` Shift-JIS to EUC-JP, 4000 bytes of Japanese|glibc `iconv`
csconv_bench|Ibm932ToEucjp/engine/200|Ibm932ToEucjp/glibc_iconv/200|`keln_charset_convert` IBM 932 (through the table read from iconv) to EUC-JP, 200 bytes of Japanese|glibc `iconv` (open, convert, close)
csconv_bench|Ibm932ToEucjp/engine/4000|Ibm932ToEucjp/glibc_iconv/4000|`keln_charset_convert` IBM 932 to EUC-JP, 4000 bytes of Japanese|glibc `iconv`
utf_bench|BM_Utf8To16_Ours/0|BM_Utf8To16_Icu/0|UTF-8 to UTF-16, 8192 units of ASCII text|ICU `u_strFromUTF8`
utf_bench|BM_Utf8To16_Ours/1|BM_Utf8To16_Icu/1|UTF-8 to UTF-16, Latin text|ICU `u_strFromUTF8`
utf_bench|BM_Utf8To16_Ours/2|BM_Utf8To16_Icu/2|UTF-8 to UTF-16, CJK text|ICU `u_strFromUTF8`
utf_bench|BM_Utf8To16_Ours/3|BM_Utf8To16_Icu/3|UTF-8 to UTF-16, mixed text|ICU `u_strFromUTF8`
utf_bench|BM_Utf16To8_Ours/0|BM_Utf16To8_Icu/0|UTF-16 to UTF-8, 8192 units of ASCII text|ICU `u_strToUTF8`
utf_bench|BM_Utf16To8_Ours/1|BM_Utf16To8_Icu/1|UTF-16 to UTF-8, Latin text|ICU `u_strToUTF8`
utf_bench|BM_Utf16To8_Ours/2|BM_Utf16To8_Icu/2|UTF-16 to UTF-8, CJK text|ICU `u_strToUTF8`
utf_bench|BM_Utf16To8_Ours/3|BM_Utf16To8_Icu/3|UTF-16 to UTF-8, mixed text|ICU `u_strToUTF8`
intconv_bench|BM_I4ToChar|BM_ToCharsInt32|`keln_i4tochar`, 1024 values of every length, room 11|`std::to_chars` into the same room
intconv_bench|BM_I8ToChar|BM_ToCharsInt64|`keln_i8tochar`, 1024 values, room 20|`std::to_chars`
intconv_bench|BM_I8ToI4|BM_ClampCast|`keln_i8toi4` (narrowing, clamped), 1024 values|`std::clamp` and a cast, inlined (reads, stores and reports as the member)
intconv_bench|BM_I8ToNum|BM_GmpScaleExport|`keln_i8tonum`, precision 30, scale 4|GMP `mpz_set_si`, `mpz_mul` by 10^4, `mpz_export`
intconv_bench|BM_BinToChar|BM_HexTableLoop|`keln_bintochar`, 1024 values of 64 bytes|table-driven hexadecimal loop
intconv_bench|BM_DispatchedI4ToI8|BM_DirectI4ToI8|`kel_conv_func(ctx, 8, 30)` and `keln_i4toi8`|the direct call of `keln_i4toi8`
fltconv_bench|BM_Flt8ToChar|BM_ToCharsDouble17|`keln_flt8tochar`, 1024 doubles of every magnitude, room 32|`std::to_chars` (general, 17 digits)
fltconv_bench|BM_Flt8ToChar|BM_SnprintfG17|`keln_flt8tochar`, the same doubles|`snprintf("%.17g")`
msgcat_bench|BM_Cached_kel_err_msg|BM_Cached_dgettext|message look-up, cached (copy and free included)|glibc `dgettext` on a `.mo` of the same texts
msgcat_bench|BM_FirstLoad_kel_errinit/iterations:300|BM_FirstLoad_dgettext/iterations:300|message look-up, first load|`bindtextdomain` of a new domain and its first `dgettext`
intload_bench|BM_KelLoadFirst|BM_GlibcNewlocale|locale load of german, first|glibc `newlocale` (a precompiled, mapped archive: not like for like)
intload_bench|BM_KelLoadCached|BM_GlibcDuplocale|locale load, cached|glibc `duplocale`
cfg_lookup_bench|BM_GetCfgOurs|BM_GetCfgGKeyFile|`keln_get_cfg`, one key of 8,000 in 200 sections, single look-up|GLib `g_key_file_get_string`
cfg_lookup_bench|BM_GetCfgOurs|BM_GetCfgInihMap|`keln_get_cfg`, the same look-up|inih parsed into a `std::map`, find and copy
cfg_lookup_bench|BM_OpenCachedOurs|BM_OpenCachedUnorderedMap|`keln_init_cfg` + `keln_drop_cfg` of a name whose copy another handle keeps|`std::unordered_map` find under a `std::mutex` (finds only: no handle made or freed)
oldnum_bench|BM_OldFlt8ToI4|BM_OldInlineFlt8ToI4|older `kel_flt8toi4` (range-checked, NaN refused), 1024 doubles, about half out of range|the same test and a cast, inlined
oldnum_bench|BM_OldAnyToBinary|BM_OldMemcpyMemset|older `kel_anytobinary`, 64 bytes into a room of 80|`memcpy` and `memset`
nbconv_bench|BM_NbI4ToChar|BM_NbToCharsInt32|no-bounds `kelnb_i4tochar`, 1024 values of every length, room 11|`std::to_chars` into the same room
nbconv_bench|BM_NbI8ToChar|BM_NbToCharsInt64|no-bounds `kelnb_i8tochar`, 1024 values, room 20|`std::to_chars`
nbconv_bench|BM_NbI8ToI4|BM_NbClampCast|no-bounds `kelnb_i8toi4` (narrowing, clamped), 1024 values|`std::clamp` and a cast, inlined
nbconv_bench|BM_NbI8ToHex|BM_NbToCharsHex64|no-bounds `kelnb_i8tohex`, 1024 values, room 17 (zero-filled)|`std::to_chars` base 16 (no fill)
nbconv_bench|BM_NbHexToI8|BM_NbFromCharsHex64|no-bounds `kelnb_hextoi8`, 1024 texts of 1 to 16 digits|`std::from_chars` base 16
numconv_bench|BM_kel_numtochar/38|BM_gmp_get_str/38|`keln_numtochar`, 38 digits|GMP `mpz_get_str`
numconv_bench|BM_kel_numtochar/77|BM_gmp_get_str/77|`keln_numtochar`, 77 digits|GMP `mpz_get_str`
numconv_bench|BM_kel_numtoflt8/38|BM_gmp_get_str_strtod/38|`keln_numtoflt8`, 38 digits|GMP `mpz_get_str` and `strtod`
numconv_bench|BM_kel_numtoflt8/77|BM_gmp_get_str_strtod/77|`keln_numtoflt8`, 77 digits|GMP `mpz_get_str` and `strtod`
numconv_bench|BM_kel_numarith/0/38|BM_gmp_numarith/0/38|`keln_numadd`, 38 digits|GMP `mpz_add`
numconv_bench|BM_kel_numarith/0/77|BM_gmp_numarith/0/77|`keln_numadd`, 77 digits|GMP `mpz_add`
numconv_bench|BM_kel_numarith/1/38|BM_gmp_numarith/1/38|`keln_nummul`, 38 digits|GMP `mpz_mul`
numconv_bench|BM_kel_numarith/1/77|BM_gmp_numarith/1/77|`keln_nummul`, 77 digits|GMP `mpz_mul`
numconv_bench|BM_kel_numarith/2/38|BM_gmp_numarith/2/38|`keln_numdivide`, 38 digits (quotient at scale 39)|GMP `mpz_mul` by 10^39 and `mpz_tdiv_q`
numconv_bench|BM_kel_numarith/2/77|BM_gmp_numarith/2/77|`keln_numdivide`, 77 digits|GMP `mpz_tdiv_q`
chartext_bench|BM_CharToDatetime|BM_StrptimeTimegm|`keln_chartodatetime` of `yyyy-mm-dd hh:mm:ss` in iso_1 (UTF-8 step, parse, build)|`strptime("%Y-%m-%d %H:%M:%S")` and `timegm`
chartext_bench|BM_CharToCharOneSet|BM_MemcpyAndNul|`keln_chartochar` within one set, 8 to 71 bytes, terminated|`memcpy` and a NUL
chartext_bench|BM_CharToCharLatin1ToUtf8|BM_IcuUcnvConvert|`keln_chartochar` iso_1 to UTF-8, 8 to 71 bytes of accented Latin text|ICU `ucnv_convert`
nbflt_bench|BM_NbFlt8ToChar|BM_NbToCharsDouble17|no-bounds `kelnb_flt8tochar`, 1024 doubles of every magnitude, room 32|`std::to_chars` (general, 17 digits)
nbflt_bench|BM_NbFlt8ToChar|BM_NbSnprintfG17|no-bounds `kelnb_flt8tochar`, the same doubles|`snprintf("%.17g")`
nbdate_bench|BM_NbDateToChar/style_112|BM_NbStrftime/Ymd|no-bounds `kelnb_datetochar`, style 112, 1024 values, room 32|`strftime("%Y%m%d")`
nbdate_bench|BM_NbDateToChar/style_0|BM_NbStrftime/b_e_Y_l_M_p|no-bounds `kelnb_datetochar`, style 0 (short month names, 12-hour time), 1024 values, room 32|`strftime("%b %e %Y %l:%M%p")`
nbtext_bench|BM_NbCharToFlt8|BM_NbFromCharsDouble|no-bounds `kelnb_chartoflt8`, 1024 texts (17-digit doubles of every magnitude, short decimals)|`std::from_chars`
oldfromtext_bench|BM_OldCharToFlt8|BM_OldFromCharsDouble|older `kel_chartoflt8`, 1024 texts (17-digit doubles of every magnitude, short decimals)|`std::from_chars`
oldfromtext_bench|BM_OldMbCharToFlt8|BM_OldFromCharsDouble|older `kel_mb_chartoflt8` in code page 850 (syntax check, then read), the same texts|`std::from_chars`
unicto_bench|BM_CharToUnichar|BM_IcuToUChars|`keln_chartounichar` of cp1252 text, 8 to 71 bytes (straight through the single-byte tables of cp1252)|ICU `ucnv_toUChars`, converter opened once
unicto_bench|BM_VarcharToUnichar|BM_IcuVarcharToUChars|`keln_varchartounichar` of the same texts as cp1252 varchars (its length word, then as `keln_chartounichar`)|ICU `ucnv_toUChars` on the varchar's text, converter opened once
unicto_bench|BM_UnicharToChar|BM_IcuFromUChars|`keln_unichartochar` of the same texts as UTF-16 into cp1252 text, room 320 (straight through the single-byte tables of cp1252)|ICU `ucnv_fromUChars`, converter opened once
unicto_bench|BM_I4ToUnichar|BM_ToCharsWiden|`keln_i4tounichar`, 1024 values|`std::to_chars` and a widening loop
nbmnum_bench|BM_NbNumToChar/38|BM_NbGmpGetStr/38|no-bounds `kelnb_numtochar`, 1024 values of 38 digits, both signs|GMP `mpz_get_str`
nbmnum_bench|BM_NbNumToChar/77|BM_NbGmpGetStr/77|no-bounds `kelnb_numtochar`, 1024 values of 77 digits, both signs|GMP `mpz_get_str`
oldmoney_bench|BM_OldMoneyToFlt8|BM_CountDivide|older `kel_moneytoflt8`, 1024 values of 1 to 15 digits|the count as a double over 10000.0
oldmoney_bench|BM_OldMoneyToI4|BM_IntegerRound|older `kel_moneytoi4` (half away from zero, clamped), the same values|the same rounding in 64-bit integers, inlined
unic_bench|BM_UnicharToI4|BM_IcuToUtf8FromChars|`keln_unichartoi4`, 1024 UTF-16 integers of every length|ICU `u_strToUTF8` and `std::from_chars`
unic_bench|BM_UnicharToUnichar|BM_MemcpyAndCheck|`keln_unichartounichar`, 1024 UTF-16 texts of 8 to 71 units, room 256|`memcpy` and a loop checking every unit
locator_bench|BM_LocatorToChar|BM_LocatorHexTableLoop|`keln_locatortochar`, 1024 locators of 16 to 128 bytes|table-driven hexadecimal loop
oldtext_bench|BM_OldI4ToString|BM_SnprintfD|older `kel_i4tostring`, unbounded, 1024 integers of every width|`snprintf("%d")`
oldtext_bench|BM_OldI4ToString|BM_ToCharsI4|older `kel_i4tostring`, the same integers|`std::to_chars` and a NUL
oldtext_bench|BM_OldFlt8ToString|BM_SnprintfG17|older `kel_flt8tostring`, unbounded, 1024 doubles of every magnitude|`snprintf("%.17g")`
oldmny_bench|BM_kel_mnyxdiv/0|BM_int128_div/0|older `kel_mnyxdiv`, 1024 dividends of every length, divisors 1 to 65535|`__int128` division
oldmny_bench|BM_kel_mnyxdiv/1|BM_int128_div/1|older `kel_mnyxdiv`, 1024 dividends of every length, 32-bit divisors|`__int128` division
oldmny_bench|BM_kel_mnyxdiv/0|BM_int64_div/0|older `kel_mnyxdiv`, 1024 dividends of every length, divisors 1 to 65535|`int64_t` division
oldmny_bench|BM_kel_mnyxdiv/1|BM_int64_div/1|older `kel_mnyxdiv`, 1024 dividends of every length, 32-bit divisors|`int64_t` division
oldnumeric_bench|BM_OldNumToI4|BM_TypedNumToI4|older `kel_numtoi4` (zeroed frame, code translation), 1024 values|direct `keln_numtoi4` with the caller's frame
oldnumeric_bench|BM_OldI4ToNum|BM_TypedI4ToNum|older `kel_i4tonum`, precision 12, scale 2, 1024 values|direct `keln_i4tonum` with the caller's frame
oldnumeric_bench|BM_OldNumToChar|BM_TypedNumToChar|older `kel_numtochar`, room 32 blank-padded, 1024 values|direct `keln_numtochar` with blank padding
olddate_bench|BM_kel_date4tostring|BM_strftime_style0|older `kel_date4tostring`, style 0, 512 values, room 20|`strftime("%b %e %Y %l:%M%p")`
olddate_bench|BM_kel_chartodatetime|BM_strptime_timegm|older `kel_chartodatetime` of `Mon dd yyyy hh:miAM`, 512 texts|`strptime("%b %d %Y %I:%M%p")` and `timegm`
ROWS
)

# The scaling table: program | our benchmark | peer benchmark | operation |
# peer.  Each benchmark runs with ->Threads(1)->Threads(8)->UseRealTime(),
# which Google Benchmark names NAME/real_time/threads:1 and
# NAME/real_time/threads:8; ours share one context on all threads, the
# peer's threads each keep their own converters.
scaling_rows=$(cat <<'ROWS'
unicto_bench|BM_CharToUnichar|BM_IcuToUChars|`keln_chartounichar` of cp1252 text, 8 to 71 bytes, one session|ICU `ucnv_toUChars`, a converter per thread
unicto_bench|BM_VarcharToUnichar|BM_IcuVarcharToUChars|`keln_varchartounichar` of the same texts as cp1252 varchars|ICU `ucnv_toUChars` on the varchar's text, a converter per thread
unicto_bench|BM_UnicharToChar|BM_IcuFromUChars|`keln_unichartochar` of the same texts as UTF-16 into cp1252 text, room 320|ICU `ucnv_fromUChars`, a converter per thread
csconv_bench|Latin1252to850/engine/200|Latin1252to850/icu_ucnv_convertEx/200|`keln_charset_convert` cp1252 to cp850, 200 bytes of Latin text, one context|ICU `ucnv_convertEx`, two converters per thread
csconv_bench|SjisToEucjp/engine/200|SjisToEucjp/icu_ucnv_convertEx/200|`keln_charset_convert` Shift-JIS to EUC-JP, 200 bytes of Japanese|ICU `ucnv_convertEx`, two converters per thread
csconv_bench|Latin1252to850Short/engine|Latin1252to850Short/icu_ucnv_convertEx|`keln_charset_convert` cp1252 to cp850, the texts of 8 to 71 bytes above|ICU `ucnv_convertEx`, two converters per thread (`?` for what cp850 lacks)
ROWS
)

# The table by text length: program | our benchmark | peer benchmark |
# operation | peer.  Each benchmark runs on texts of 16, 256, 4096 and
# 4194304 bytes of the set, named NAME/LENGTH; ours and the peer's convert
# the same texts, into rooms that hold the whole result.
length_rows=$(cat <<'ROWS'
textlen_bench|BM_CharToUnicharLen/cp1252|BM_IcuToUCharsLen/cp1252|`keln_chartounichar` of cp1252 Latin text (accented letters) into UTF-16|ICU `ucnv_toUChars`, converter opened once
textlen_bench|BM_UnicharToCharLen/cp1252|BM_IcuFromUCharsLen/cp1252|`keln_unichartochar` of the same text as UTF-16 into cp1252|ICU `ucnv_fromUChars`, converter opened once
textlen_bench|BM_CharToUnicharLen/sjis|BM_IcuToUCharsLen/sjis|`keln_chartounichar` of Shift-JIS text (Japanese among some ASCII) into UTF-16|ICU `ucnv_toUChars` (`ibm-943_P15A-2003`)
textlen_bench|BM_UnicharToCharLen/sjis|BM_IcuFromUCharsLen/sjis|`keln_unichartochar` of the same text as UTF-16 into Shift-JIS|ICU `ucnv_fromUChars` (`ibm-943_P15A-2003`)
textlen_bench|BM_CharToUnicharLen/utf8|BM_IcuToUCharsLen/utf8|`keln_chartounichar` of UTF-8 text (Latin and Japanese words) into UTF-16|ICU `ucnv_toUChars` (`UTF-8`)
textlen_bench|BM_UnicharToCharLen/utf8|BM_IcuFromUCharsLen/utf8|`keln_unichartochar` of the same text as UTF-16 into UTF-8|ICU `ucnv_fromUChars` (`UTF-8`)
textlen_bench|BM_CharsetConvertLen/cp1252_cp850|BM_IcuConvertExLen/cp1252_cp850|`keln_charset_convert` of the cp1252 text into cp850|ICU `ucnv_convertEx`, two converters kept (`?` for what cp850 lacks)
textlen_bench|BM_CharsetConvertLen/cp1252_utf8|BM_IcuConvertExLen/cp1252_utf8|`keln_charset_convert` of the cp1252 text into UTF-8|ICU `ucnv_convertEx`, two converters kept
textlen_bench|BM_CharsetConvertLen/sjis_utf8|BM_IcuConvertExLen/sjis_utf8|`keln_charset_convert` of the Shift-JIS text into UTF-8|ICU `ucnv_convertEx`, two converters kept
ROWS
)

# A Release build of the benchmarks alone, apart from the release preset's
# build/release, which holds the tests as well.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEL_BUILD_TESTS=OFF -DKEL_BUILD_BENCH=ON \
      -DKEL_WERROR=ON >/dev/null
if ! cmake --build "$build" >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi

# The wire benchmark reads the scrambler's key material from the tree, as
# it does under CTest.
export TABRIX="$PWD/share"

# The locale-load rows compare with a glibc locale: make it when it is
# missing; a row whose peer still cannot run is reported as not measured.
tools/setup.sh --only locale || echo "note: the locale de_DE.UTF-8 could not be set up" >&2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for prog in "$build"/bench/*_bench; do
  [ -x "$prog" ] || continue
  name=$(basename "$prog")
  echo "running $name" >&2
  "$prog" --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
          --benchmark_enable_random_interleaving=true \
          --benchmark_report_aggregates_only=true \
          --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null 2>"$out/$name.log" ||
    { cat "$out/$name.log" >&2; exit 1; }
done

python3 - "$out" "$repetitions" <<PY
import json, os, sys
out, reps = sys.argv[1], sys.argv[2]
rows = [line.split("|") for line in """$rows""".splitlines() if line.strip()]
scaling_rows = [line.split("|") for line in """$scaling_rows""".splitlines() if line.strip()]
length_rows = [line.split("|") for line in """$length_rows""".splitlines() if line.strip()]
threads = (1, 8)
def threaded(name, n):
    return f"{name}/real_time/threads:{n}"
lengths = (16, 256, 4096, 4 << 20)  # the bytes of text of the length table's columns
def at_length(name, n):
    return f"{name}/{n}"
ns_per_unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
cpu_medians = {}   # the median CPU time of a benchmark's repetitions, in nanoseconds
real_medians = {}  # the median wall-clock time, in nanoseconds
skipped = {}  # a benchmark that could not run: its reason
for f in sorted(os.listdir(out)):
    if not f.endswith(".json"):
        continue
    prog = f[:-len(".json")]
    for b in json.load(open(os.path.join(out, f)))["benchmarks"]:
        # Google Benchmark reports no aggregates of a single repetition: its
        # median is then the run itself.
        single = reps == "1" and b.get("run_type") == "iteration" and not b.get("error_occurred")
        if b.get("aggregate_name") == "median" or single:
            cpu_medians[(prog, b["run_name"])] = b["cpu_time"] * ns_per_unit[b.get("time_unit", "ns")]
            real_medians[(prog, b["run_name"])] = b["real_time"] * ns_per_unit[b.get("time_unit", "ns")]
        elif b.get("error_occurred"):
            skipped[(prog, b["run_name"])] = b.get("error_message", "skipped")
named = {(r[0], r[1]) for r in rows} | {(r[0], r[2]) for r in rows}
named |= {(r[0], threaded(r[k], n)) for r in scaling_rows for k in (1, 2) for n in threads}
named |= {(r[0], at_length(r[k], n)) for r in length_rows for k in (1, 2) for n in lengths}
bad = False
for key in sorted(set(cpu_medians) - named):
    print(f"note: {key[0]} {key[1]} is in no row of bench/run.sh", file=sys.stderr)
for prog in sorted({p for p, _ in cpu_medians} - {r[0] for r in rows} - {r[0] for r in length_rows}):
    print(f"note: {prog} has no row in bench/run.sh", file=sys.stderr)
# The processor every figure of the table was measured on, as the kernel
# names it, in the ratio column's heading.
cpu = "this processor"
try:
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
except OSError:
    pass
def reported(keys, table, what, peer_text, blank_columns):
    """Whether every benchmark of a row reported.  A row whose missing
    benchmarks could not run is printed as not measured; any other gap is
    an error."""
    global bad
    missing = [key for key in keys if key not in table]
    if not missing:
        return True
    if all(m in skipped for m in missing):
        print(f"| {what} | {peer_text} | not measured ({'; '.join(skipped[m] for m in missing)}) |"
              + " |" * blank_columns)
    else:
        print(f"error: {keys[0][0]} did not report {'; '.join(m[1] for m in missing)}", file=sys.stderr)
        bad = True
    return False
print(f"| operation | peer | ratio on {cpu}, {os.cpu_count()} processors (ours / peer, medians of {reps}) |")
print("|---|---|---|")
for prog, ours, peer, what, peer_text in rows:
    if not reported([(prog, ours), (prog, peer)], cpu_medians, what, peer_text, 0):
        continue
    print(f"| {what} | {peer_text} | {cpu_medians[(prog, ours)] / cpu_medians[(prog, peer)]:.2f} |")

# The scaling table.  For a run on N threads with UseRealTime, Google
# Benchmark (1.7) reports as real_time the wall-clock time of the run (the
# mean over its threads of each one's timed loop, all started together)
# divided by the iterations of all N threads together (its "iterations"
# are their sum): the wall time per call of the whole process.  The gain at 8 threads is then
# real_time at 1 thread over real_time at 8 threads, the calls a second
# made on 8 threads over those made on 1: 8.0 when the threads never wait
# for each other (and have processors of their own), below 1.0 when 8
# threads together make fewer calls than one alone.  Each real_time is the
# median of the repetitions, as above.
def ns(t):
    return f"{t:.0f}" if t >= 100 else f"{t:.1f}"
print()
print(f"| scaling on {cpu}, {os.cpu_count()} processors (wall time, medians of {reps}) | peer "
      f"| ours, 1 thread (ns a call) | our gain at 8 threads | peer, 1 thread (ns a call) "
      f"| peer's gain at 8 threads | our gain / peer's gain |")
print("|---|---|---|---|---|---|---|")
for prog, ours, peer, what, peer_text in scaling_rows:
    names = [(prog, threaded(b, n)) for b in (ours, peer) for n in threads]
    if not reported(names, real_medians, what, peer_text, 4):
        continue
    ours_1, ours_8, peer_1, peer_8 = (real_medians[key] for key in names)
    ours_gain, peer_gain = ours_1 / ours_8, peer_1 / peer_8
    print(f"| {what} | {peer_text} | {ns(ours_1)} | {ours_gain:.2f} | {ns(peer_1)} | {peer_gain:.2f} "
          f"| {ours_gain / peer_gain:.2f} |")

# The table by text length.  For each length, our median CPU time over the
# peer's, on the same texts; then our median CPU time over the bytes of the
# text at 4 KiB and at 4 MiB, which are equal when the cost of a byte does
# not grow with the text.
def length_label(n):
    return f"{n >> 20} MiB" if n >= 1 << 20 else f"{n >> 10} KiB" if n >= 1 << 10 else f"{n} B"
print()
print(f"| by text length on {cpu}, {os.cpu_count()} processors (CPU time, medians of {reps}) | peer | "
      + " | ".join(f"ours / peer, {length_label(n)}" for n in lengths)
      + f" | ours, ns a byte at {length_label(lengths[-2])} | ours, ns a byte at {length_label(lengths[-1])} |")
print("|---|---|" + "---|" * (len(lengths) + 2))
for prog, ours, peer, what, peer_text in length_rows:
    names = [(prog, at_length(b, n)) for n in lengths for b in (ours, peer)]
    if not reported(names, cpu_medians, what, peer_text, len(lengths) + 1):
        continue
    ratios = [cpu_medians[(prog, at_length(ours, n))] / cpu_medians[(prog, at_length(peer, n))] for n in lengths]
    per_byte = [cpu_medians[(prog, at_length(ours, n))] / n for n in lengths[-2:]]
    print(f"| {what} | {peer_text} | " + " | ".join(f"{r:.2f}" for r in ratios) + " | "
          + " | ".join(f"{t:.2f}" if t >= 0.1 else f"{t:.3f}" for t in per_byte) + " |")
sys.exit(1 if bad else 0)
PY
