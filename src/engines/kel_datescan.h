// kel_datescan.h - the date-time scanner's routines for the library's own
// parser, without the argument checks of the exported kel__dt_scan,
// kel__dt_match_name and kel__dt_token_find (whose contracts they share;
// every pointer must be valid).
#ifndef KEL_DATESCAN_H
#define KEL_DATESCAN_H

#include "kel_dateparse.h"

namespace kel::dtscan {

int32_t scan(const char **pos, int32_t *remaining, kel_dt_token *token, const char *const *months,
             const char *const *shortmonths, const kel_char_attrib *attr);
// The token kinds of the common numeric text "yyyy-mm-dd hh:mm:ss" (the
// blank is no token).
inline constexpr int32_t kIsoKinds[] = {
    KEL_DTTOK_NUM4, KEL_DTTOK_DATESEP, KEL_DTTOK_NUM, KEL_DTTOK_DATESEP, KEL_DTTOK_NUM,  // date
    KEL_DTTOK_NUM,  KEL_DTTOK_COLON,   KEL_DTTOK_NUM, KEL_DTTOK_COLON,   KEL_DTTOK_NUM,  // time
};
inline constexpr int32_t kIsoTokens = int32_t(sizeof kIsoKinds / sizeof kIsoKinds[0]);

// `n` kinds in order packed four bits each, the first highest (kinds are 0
// to 12); only the last 16 kinds survive in the 64 bits.
constexpr uint64_t pack_kinds(const int32_t *kinds, int32_t n) {
    uint64_t sig = 0;
    for (int32_t i = 0; i < n; ++i) sig = sig << 4 | uint64_t(kinds[i]);
    return sig;
}
inline constexpr uint64_t kIsoSignature = pack_kinds(kIsoKinds, kIsoTokens);
static_assert(kIsoTokens <= 16 && KEL_DTTOK_NUM5 < 16, "a signature holds 16 kinds of four bits");

// What a whole-text scan found, besides the records.
struct TextSummary {
    int32_t count;       // tokens before the end token, 0 to KEL_DT_TOKENS - 1
    uint32_t kinds;      // bit k: some token before the end has kind k
    uint64_t signature;  // their kinds as pack_kinds packs them
};

// Cuts the `len` bytes of text into tokens[0] onwards up to and with the
// end token, each as scan() gives it, and stores *summary of them.  False
// when a scan fails or the end token would not fit in KEL_DT_TOKENS
// records; the records then hold what was scanned so far and *summary is
// untouched.
bool scan_text(const char *text, int32_t len, kel_dt_token *tokens, const char *const *months,
               const char *const *shortmonths, const kel_char_attrib *attr, TextSummary *summary);
int32_t match_name(const char *word, int32_t word_len, const char *const *names, int32_t count,
                   const kel_char_attrib *attr);

// Inline: the parser searches its token array many times a parse, each
// search with a constant kind, so the loop is compiled for each kind in
// place rather than called.
inline int32_t token_find(const kel_dt_token *tokens, int32_t kind) {
    const bool negate = kind < 0;
    const int64_t k = negate ? -int64_t(kind) : kind;
    for (int32_t i = 0; i < KEL_DT_TOKENS; ++i) {
        const int32_t t = tokens[i].kind;
        if (t == KEL_DTTOK_END) return -1;
        if ((t == k) != negate) return i;
    }
    return -1;
}

}  // namespace kel::dtscan

#endif  // KEL_DATESCAN_H
