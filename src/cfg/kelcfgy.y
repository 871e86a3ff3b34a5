/* kelcfgy.y - the configuration file parser.
 *
 * A file is a sequence of sections; a section a header "[name]" and lines:
 * entries "key = value pieces", include lines "include = name", blank
 * lines and comments.  The rule actions add sections, entries, values and
 * includes to the parsed copy; the token texts live in the reader's buffer
 * and are freed line by line.  Syntax errors are recovered as yacc does:
 * the section in which one happens is dropped at its end, the parse goes
 * on.  The parser is pure: its stacks and look-ahead belong to the parse,
 * and its stack grows with the file.
 */
%define api.pure full
%define api.prefix {cfg__yy}
%define lr.default-reduction consistent
%define api.value.type {cfg__token *}
%param {cfg__readstate *st}

/* The grammar's conflicts, resolved as yacc does (shift over reduce, the
 * earlier rule of two reductions).  The build checks the generator's report
 * against these counts, so that an edit cannot change them silently:
 * conflicts: 28 shift/reduce, 11 reduce/reduce
 */

%code requires {
#include "cfg/kelcfgl.h"
}

%code {
#include <cinttypes>
#include <cstring>

#include "kel_intl.h"
#include "tbxintl.h"

#include "kel_internal.h"

KEL_SOURCE_PATH("winx64\\src\\kelcfgy")

// The stack grows as deep as the file needs (a file of many broken
// headers keeps its good sections); only memory limits it.
#define YYMAXDEPTH 100000000

// The parser's token source.  Between two lines of a section, with no
// look-ahead read and no error being recovered from, the plain entry lines
// that follow are taken whole (cfg__entry_line): each is added and its
// tokens freed as the rules of a line and of the line list do, and the
// parser is back in the same state, before the next line.
static int cfg__next_token(YYSTYPE *value, cfg__readstate *st, bool recovering) {
    if (st->between_lines != 0) {
        st->between_lines = 0;
        if (!recovering && st->whole_lines != 0) {
            cfg__token key, text;
            while (cfg__entry_line(st, &key, &text) == 1) {
                cfg__add_entry(st, &key, &text);
                cfg__clearparse(st, 1);
            }
        }
    }
    return cfg__nexttok(st, value);
}

// The generated parser calls its token source from inside, where it knows
// whether it is recovering.
#define cfg__yylex(value, st) cfg__next_token((value), (st), YYRECOVERING())

// A line of a section has been reduced into the line list.  When no
// look-ahead is held, the parser asks for a token next, in the state
// after the line list.
#define CFG_LINE_ENDED() (st->between_lines = yychar == CFG__YYEMPTY ? 1 : 0)

static void cfg__yyerror(cfg__readstate *st, const char *message) {
    if (st->failed) return;   // the end that a failed read or token made is no syntax error
    if (std::strcmp(message, "memory exhausted") == 0) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        st->failed = 1;
        return;
    }
    cfg__parse_error(st);
}
}

/* A broken string marks its section bad like a broken line, but frees no
 * token there: the entry's key and the pieces before the string are still
 * on the stack and are freed with the rest of the line. */
%token INCLUDE 257 CONTINUE 258 EQUALS 259 ESCQUOTE 260 IDENT 261 LBRACKET 262 NEWLINE 263
%token RBRACKET 264 STRTEXT 265 STREND 266 STRSTART 267 STRAY 268 VALUE 269 BLANK 270

%start file

%%

file
    : section_list                                  { YYACCEPT; }
    ;

section_list
    : section
    | section_list section
    | section_list error section_list               { yyclearin; yyerrok; }
    ;

marker
    : %empty                                        { cfg__add_section(st, $-2); cfg__clearparse(st, 1); $$ = nullptr; }
    ;

section
    : LBRACKET separator section_name separator RBRACKET marker line_list
                                                    { kel__cfg_drop_bad_section(st); }
    | separator                                     { cfg__clearparse(st, 1); }
    ;

line_list
    : line                                          { cfg__clearparse(st, 1); CFG_LINE_ENDED(); }
    | line_list line                                { cfg__clearparse(st, 1); CFG_LINE_ENDED(); }
    | line_list error line                          { yyclearin; yyerrok; cfg__clearparse(st, 0); CFG_LINE_ENDED(); }
    ;

line
    : key separator EQUALS separator value_list NEWLINE
                                                    { cfg__add_entry(st, $1, $5); }
    | include_line
    | separator
    ;

include_line
    : INCLUDE separator EQUALS separator key        { cfg__add_include(st, $5); }
    ;

key
    : IDENT
    ;

section_name
    : IDENT
    | section_name separator IDENT                  { $$ = cfg__cat(st, cfg__cat(st, $1, $2), $3); }
    ;

value_list
    : value_piece
    | value_list value_piece                        { $$ = cfg__cat(st, $1, $2); }
    ;

value_piece
    : IDENT
    | VALUE
    | CONTINUE                                      { $$ = cfg__newtok(st); }
    | BLANK
    | quoted_string
    ;

quoted_string
    : STRSTART string_piece_list STREND             { $$ = $2; }
    | STRSTART STREND                               { $$ = cfg__newtok(st); }
    | STRSTART string_piece_list error              { yyclearin; yyerrok; st->section_valid = 0; $$ = $2; }
    ;

string_piece_list
    : string_piece
    | string_piece_list string_piece                { $$ = cfg__cat(st, $1, $2); }
    ;

string_piece
    : STRTEXT
    | CONTINUE                                      { $$ = cfg__newtok(st); }
    | ESCQUOTE                                      { $$ = $1; if ($$ != nullptr) $$->len = 1; }
    ;

separator
    : BLANK
    | NEWLINE
    | %empty                                        { $$ = nullptr; }
    ;

%%

static_assert(INCLUDE == CFG_T_INCLUDE && CONTINUE == CFG_T_CONTINUE && EQUALS == CFG_T_EQUALS &&
              ESCQUOTE == CFG_T_ESCQUOTE && IDENT == CFG_T_IDENT && LBRACKET == CFG_T_LBRACKET &&
              NEWLINE == CFG_T_NEWLINE && RBRACKET == CFG_T_RBRACKET && STRTEXT == CFG_T_STRTEXT &&
              STREND == CFG_T_STREND && STRSTART == CFG_T_STRSTART && STRAY == CFG_T_STRAY &&
              VALUE == CFG_T_VALUE && BLANK == CFG_T_BLANK);

// ---- starting and ending a parse -------------------------------------------

namespace {

constexpr uint32_t kFirstBuffer = 1024;

// The names of the lists, with their NULs: given with their lengths, the
// list manager copies the same bytes as for a measured name, without
// measuring each time.
constexpr char kEntriesName[] = "entries";
constexpr char kIncludesName[] = "includes";
constexpr char kValuesName[] = "values";
constexpr size_t kReportName = 254;

kel_context *ring_context(const keln_cfg_file *node) {
    return node->head != nullptr ? node->head->ctx : nullptr;
}

// The text of a report parameter: at most 254 bytes, NUL-terminated.
struct ReportText {
    char text[kReportName + 1];
    ReportText(const char *bytes, size_t len) {
        if (len > kReportName) len = kReportName;
        if (len != 0) std::memcpy(text, bytes, len);
        text[len] = '\0';
    }
};

// Freed tokens go to the spare list, so that a parse takes a token from
// the pool only when it holds more at once than ever before.
void free_tokens(cfg__readstate *st, cfg__token *tok) {
    while (tok != nullptr) {
        cfg__token *next = tok->next;
        tok->next = st->spare;
        st->spare = tok;
        ++st->spare_count;
        tok = next;
    }
}

void release_tokens(cfg__readstate *st, cfg__token *tok) {
    while (tok != nullptr) {
        cfg__token *next = tok->next;
        kel__mm_free(st->data->pool, tok);
        tok = next;
    }
}

bool same_text(const char *a, uint32_t a_len, const char *b, uint32_t b_len) {
    return a_len == b_len && (a_len == 0 || std::memcmp(a, b, a_len) == 0);
}

}  // namespace

KEL_API int32_t cfg__init_parse(keln_cfg_file *node) {
    KEL_REQUIRE_PTR(node);
    KEL_REQUIRE_PTR(node->data);
    if (node == nullptr || node->data == nullptr) return 0;
    keln_cfg_data *data = node->data;
    kel_context *ctx = ring_context(node);
    void *mem = nullptr;
    if (kel__mm_alloc(data->pool, sizeof(cfg__readstate), &mem) != KEL_MM_OK) {
        kel__cfg_raise(ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return 0;
    }
    auto *st = static_cast<cfg__readstate *>(mem);
    st->node = node;
    st->data = data;
    st->ctx = ctx;
    st->file = intl_iocsfopen(data->name, INTL_IOCSF_READ);
    if (st->file == nullptr) {
        kel__cfg_raise(ctx, KEL_CFG_E_OPEN, "keln_init_cfg", data->name);
        kel__mm_free(data->pool, st);
        return 0;
    }
    st->line = 1;
    st->image = 0;
    st->last_image = -1;
    st->size = kFirstBuffer;
    void *buf = nullptr;
    // Without a default locale the file is read in the built-in single-byte set.
    const kel_char_attrib *attr = nullptr;
    if (ctx != nullptr && ctx->default_locale != nullptr) attr = kel_intl_charattr(ctx, nullptr);
    st->attr = attr != nullptr ? attr : kel_get_charattrib();
    if (kel__mm_alloc(data->pool, kFirstBuffer, &buf) != KEL_MM_OK || cfg__scanner_start(st) == 0) {
        kel__cfg_raise(ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        if (buf != nullptr) kel__mm_free(data->pool, buf);
        intl_iocsfclose(st->file);
        kel__mm_free(data->pool, st);
        return 0;
    }
    st->buf = static_cast<unsigned char *>(buf);
    st->tokens = nullptr;
    st->spare = nullptr;
    st->spare_count = 0;
    st->whole_lines = 1;
    st->between_lines = 0;
    data->reader = st;
    cfg__lexstate(st, 1);
    return 1;
}

KEL_API int32_t cfg__parse(keln_cfg_file *node) {
    KEL_REQUIRE_PTR(node);
    if (node == nullptr || node->data == nullptr || node->data->reader == nullptr) return 0;
    cfg__readstate *st = node->data->reader;
    const int rc = cfg__yyparse(st);
    return rc == 0 && st->failed == 0 ? 1 : 0;
}

KEL_API int32_t cfg__clean_parse(keln_cfg_file *node) {
    KEL_REQUIRE_PTR(node);
    if (node == nullptr || node->data == nullptr || node->data->reader == nullptr) return 1;
    keln_cfg_data *data = node->data;
    cfg__readstate *st = data->reader;
    release_tokens(st, st->tokens);
    release_tokens(st, st->spare);
    st->tokens = st->spare = nullptr;
    st->spare_count = 0;
    cfg__scanner_end(st);
    if (st->buf != nullptr) kel__mm_free(data->pool, st->buf);
    st->buf = nullptr;
    intl_iocsfclose(st->file);
    data->reader = nullptr;
    kel__mm_free(data->pool, st);
    return 1;
}

// ---- tokens ------------------------------------------------------------------

cfg__token *cfg__newtok(cfg__readstate *st) {
    void *mem = nullptr;
    if (st->spare != nullptr) {
        mem = st->spare;
        st->spare = st->spare->next;
        --st->spare_count;
        *static_cast<cfg__token *>(mem) = cfg__token{};
    } else if (kel__mm_alloc(st->data->pool, sizeof(cfg__token), &mem) != KEL_MM_OK) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        st->failed = 1;
        return nullptr;
    }
    auto *tok = static_cast<cfg__token *>(mem);
    tok->offset = st->tok_start;
    tok->tail = tok;
    tok->next = st->tokens;
    st->tokens = tok;
    return tok;
}

cfg__token *cfg__cat(cfg__readstate *, cfg__token *a, cfg__token *b) {
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    a->tail->piece = b;
    a->tail = b->tail;
    return a;
}

namespace {

// The length of a chain's joined text into *len; false, after a report,
// when the text would not fit a record of its own.
bool chain_length(cfg__readstate *st, const cfg__token *chain, uint32_t *len) {
    uint64_t total = 0;
    for (const cfg__token *t = chain; t != nullptr; t = t->piece) total += t->len;
    if (total > UINT32_MAX - 64) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return false;
    }
    *len = uint32_t(total);
    return true;
}

// Copies the joined text of a chain.  Pieces that lie end to end in the
// buffer (the words and blanks of an unquoted value) go in one copy.
void copy_chain(const cfg__readstate *st, const cfg__token *chain, char *out) {
    const cfg__token *t = chain;
    while (t != nullptr) {
        const uint32_t start = t->offset;
        uint32_t end = start + t->len;
        for (t = t->piece; t != nullptr && (t->offset == end || t->len == 0); t = t->piece) end += t->len;
        if (end != start) std::memcpy(out, st->buf + start, end - start);
        out += end - start;
    }
}

// A pool block of a `head`-byte record followed by the joined text of
// `chain` (its address into *text, its length into *len); null after a
// report.  One block per record and text halves the pool's work.
void *record_with_text(cfg__readstate *st, uint32_t head, const cfg__token *chain, char **text, uint32_t *len) {
    uint32_t total = 0;
    if (!chain_length(st, chain, &total)) return nullptr;
    void *mem = nullptr;
    if (kel__mm_alloc(st->data->pool, head + total, &mem) != KEL_MM_OK) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return nullptr;
    }
    *text = static_cast<char *>(mem) + head;
    *len = total;
    copy_chain(st, chain, *text);
    return mem;
}

}  // namespace

int32_t cfg__catbuf(cfg__readstate *st, const cfg__token *chain, char **text, uint32_t *len) {
    uint32_t total = 0;
    if (!chain_length(st, chain, &total)) return 0;
    void *mem = nullptr;
    if (kel__mm_alloc(st->data->pool, total > 0 ? total : 1, &mem) != KEL_MM_OK) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return 0;
    }
    copy_chain(st, chain, static_cast<char *>(mem));
    *text = static_cast<char *>(mem);
    *len = total;
    return 1;
}

void cfg__clearparse(cfg__readstate *st, int32_t flag) {
    if (st->tokens != nullptr) {
        free_tokens(st, st->tokens->next);
        st->tokens->next = nullptr;
    }
    cfg__clearbuf(st);
    if (flag == 0) st->section_valid = 0;
}

// Moves the text still needed to the front of the buffer: the texts of the
// tokens left on the list, then every byte not yet in a token.  Done only
// once the bytes to drop are half the buffer, so that compaction costs a
// constant per byte read.
void cfg__clearbuf(cfg__readstate *st) {
    if (st->tok_start < st->size / 2) return;
    uint32_t kept = 0;
    cfg__token *order[2] = {st->tokens, nullptr};   // only the newest token is kept
    for (cfg__token *t : order) {
        if (t == nullptr) continue;
        if (t->len != 0) std::memmove(st->buf + kept, st->buf + t->offset, t->len);
        t->offset = kept;
        kept += t->len;
    }
    const uint32_t drop = st->tok_start - kept;
    std::memmove(st->buf + kept, st->buf + st->tok_start, st->raw_end - st->tok_start);
    st->tok_start -= drop;
    st->fill -= drop;
    st->raw_end -= drop;
}

int32_t cfg__parse_error(cfg__readstate *st) {
    int32_t len = 0;
    const char *images = cfg__scanner_text(st, &len);
    const ReportText token(images, len > 0 ? size_t(len) : 0);
    kel__cfg_raise_syntax(st->ctx, st->data->name, &st->line, token.text);
    return 1;
}

// ---- rule actions --------------------------------------------------------------

int32_t cfg__add_section(cfg__readstate *st, cfg__token *name) {
    keln_cfg_data *data = st->data;
    // Until this section stands, nothing is attached to the previous one.
    st->section = nullptr;
    st->section_valid = 0;
    void *mem = nullptr;
    if (kel__mm_alloc(data->pool, sizeof(keln_cfg_section), &mem) != KEL_MM_OK) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return 0;
    }
    auto *section = static_cast<keln_cfg_section *>(mem);
    bool ok = cfg__catbuf(st, name, &section->name, &section->name_len) == 1;
    if (ok) ok = lm_list_alloc(data->lm, LM_HASH_CHAINED, kEntriesName, sizeof kEntriesName, &section->entries) == 1;
    if (ok) ok = lm_list_prop(section->entries, LM_GET, LM_PROP_TABLE_SIZE, &section->table_size, 4, nullptr) == 1;
    if (ok) ok = lm_list_alloc(data->lm, LM_LINKED_LIST, kIncludesName, sizeof kIncludesName, &section->includes) == 1;
    if (ok)
        ok = lm_list_op(data->sections, LM_ADD, section->name, int32_t(section->name_len), section, nullptr) == 1;
    if (!ok) {
        if (section->name != nullptr) kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        kel__cfg_drop_section(data, section);
        return 0;
    }
    st->section = section;
    st->section_valid = 1;
    return 1;
}

namespace {

// A new entry's block: the entry, its first value, the key and the value's
// text, in that order, cut from the copy's list memory beside the entry's
// lists (an exact cut: the pool would round it up to a power of two).
// Null after a report.
keln_cfg_entry *new_entry_block(cfg__readstate *st, uint32_t key_len, uint32_t text_len) {
    const uint64_t size = uint64_t(sizeof(keln_cfg_entry)) + sizeof(keln_cfg_value) + key_len + text_len;
    void *mem = size > UINT32_MAX ? nullptr : kel__cfg_list_memory(st->data, size_t(size));
    if (mem == nullptr) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        return nullptr;
    }
    auto *entry = static_cast<keln_cfg_entry *>(mem);
    keln_cfg_value *val = kel__cfg_first_value(entry);
    *entry = keln_cfg_entry{};
    entry->key = reinterpret_cast<char *>(val + 1);
    entry->key_len = key_len;
    val->text = entry->key + key_len;
    val->len = text_len;
    return entry;
}

// A section's entries are found through a chained table, made with the
// list manager's default size.  It grows eightfold whenever the entries
// would reach eight a bucket, so that finding a key in a section of many
// thousands of entries (each new entry is looked up first) stays as short
// as in a small one, and a large section loads in linear time.  Only finds
// and adds use the table: walks go by first_entry.
int32_t room_for_entry(keln_cfg_section *section) {
    constexpr uint32_t kPerBucket = 8;
    constexpr uint32_t kGrowth = 8;
    const uint32_t size = section->table_size;
    if (size == 0 || section->entry_count < kPerBucket * uint64_t(size) || size > UINT32_MAX / kGrowth) return 1;
    uint32_t larger = size * kGrowth;
    if (lm_list_prop(section->entries, LM_SET, LM_PROP_TABLE_SIZE, &larger, int32_t(sizeof larger), nullptr) != 1)
        return 0;
    section->table_size = larger;
    return 1;
}

}  // namespace

// An entry's key is one token, so it is looked up where the scanner left
// it, and copied only into a new entry.
int32_t cfg__add_entry(cfg__readstate *st, cfg__token *key, cfg__token *value) {
    keln_cfg_section *section = st->section;
    if (section == nullptr) return 0;
    keln_cfg_data *data = st->data;
    uint32_t key_len = 0, text_len = 0;
    if (!chain_length(st, key, &key_len) || !chain_length(st, value, &text_len)) return 0;
    // A key of several pieces (the grammar makes none) is joined in the new
    // entry's block before the look-up.
    keln_cfg_entry *entry = nullptr;
    const char *key_text = nullptr;
    if (key != nullptr && key->piece == nullptr) {
        key_text = reinterpret_cast<const char *>(st->buf + key->offset);
    } else {
        entry = new_entry_block(st, key_len, text_len);
        if (entry == nullptr) return 0;
        copy_chain(st, key, entry->key);
        key_text = entry->key;
    }
    void *found = nullptr;
    const int32_t rc = lm_list_op(section->entries, LM_FIND, const_cast<char *>(key_text), int32_t(key_len), nullptr, &found);
    // An entry block made for a joined key and not used stays in the list
    // memory until the copy goes, as a dropped entry's does.
    if (rc != 1 && rc != LM_NOT_FOUND) return rc;
    if (rc == 1) {
        char *text = nullptr;
        uint32_t len = 0;
        auto *val = static_cast<keln_cfg_value *>(record_with_text(st, sizeof(keln_cfg_value), value, &text, &len));
        if (val == nullptr) return 0;
        val->text = text;
        val->len = len;
        entry = static_cast<keln_cfg_entry *>(found);
        if (lm_list_op(entry->values, LM_ADD, nullptr, LM_LAST, val, nullptr) != 1) {
            kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
            kel__mm_free(data->pool, val);
            return 0;
        }
        return 1;
    }
    if (entry == nullptr) {
        entry = new_entry_block(st, key_len, text_len);
        if (entry == nullptr) return 0;
        if (key_len != 0) std::memcpy(entry->key, key_text, key_len);
    }
    keln_cfg_value *val = kel__cfg_first_value(entry);
    copy_chain(st, value, val->text);
    bool ok = lm_list_alloc(data->lm, LM_LINKED_LIST, kValuesName, sizeof kValuesName, &entry->values) == 1;
    if (ok) ok = lm_list_op(entry->values, LM_ADD, nullptr, LM_LAST, val, nullptr) == 1;
    if (ok) ok = room_for_entry(section) == 1;
    if (ok) ok = lm_list_op(section->entries, LM_ADD, entry->key, int32_t(key_len), entry, nullptr) == 1;
    if (!ok) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
        kel__cfg_drop_entry(data, entry);
        return 0;
    }
    ++section->entry_count;
    entry->next_in_section = section->first_entry;
    section->first_entry = entry;
    return 1;
}

int32_t cfg__add_include(cfg__readstate *st, cfg__token *name) {
    keln_cfg_section *section = st->section;
    if (section == nullptr) return 0;
    keln_cfg_data *data = st->data;
    char *text = nullptr;
    uint32_t len = 0;
    auto *val = static_cast<keln_cfg_value *>(record_with_text(st, sizeof(keln_cfg_value), name, &text, &len));
    if (val == nullptr) return 0;
    val->text = text;
    val->len = len;
    void *found = nullptr;
    const int32_t rc = lm_list_op(data->sections, LM_FIND, text, int32_t(len), nullptr, &found);
    if (rc == 1 && !same_text(text, len, section->name, section->name_len)) {
        if (lm_list_op(section->includes, LM_ADD, nullptr, LM_LAST, val, nullptr) != 1) {
            kel__cfg_raise(st->ctx, KEL_CFG_E_NOMEM, "keln_init_cfg");
            kel__mm_free(data->pool, val);
            return 0;
        }
        return 1;
    }
    if (rc != 1 && rc != LM_NOT_FOUND) {
        kel__cfg_raise(st->ctx, KEL_CFG_E_LIST, "keln_init_cfg");
        kel__mm_free(data->pool, val);
        return 0;
    }
    if (len != 0) {
        const ReportText shown(text, len);
        kel__cfg_raise(st->ctx, KEL_CFG_E_INCLUDE, "cfg__add_include", shown.text);
    }
    st->section_valid = 0;
    kel__mm_free(data->pool, val);
    return 0;
}

int32_t kel__cfg_drop_bad_section(cfg__readstate *st) {
    keln_cfg_section *section = st->section;
    if (section == nullptr || st->section_valid == 1) return 1;
    void *found = nullptr;
    // A chained table deletes the newest node of the name: this section.
    if (lm_list_op(st->data->sections, LM_FIND, section->name, int32_t(section->name_len), nullptr, &found) == 1 &&
        found == section)
        lm_list_op(st->data->sections, LM_DELETE, section->name, int32_t(section->name_len), nullptr, nullptr);
    kel__cfg_drop_section(st->data, section);
    st->section = nullptr;
    return 1;
}

// ---- the file-node forms of the exported scanner, token and rule routines ----
//
// Callers outside the parser name a parse by its file node; the routines
// above work on the node's reader state, which exists from cfg__init_parse
// to cfg__clean_parse.  A node without one is a broken precondition.

namespace {

cfg__readstate *reader_of(keln_cfg_file *node) {
    KEL_REQUIRE_PTR(node);
    if (node == nullptr) return nullptr;
    KEL_REQUIRE_PTR(node->data);
    if (node->data == nullptr) return nullptr;
    KEL_REQUIRE_PTR(node->data->reader);
    return node->data->reader;
}

}  // namespace

KEL_API int32_t cfg__getc(keln_cfg_file *node) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__getc(st) : -1;
}

KEL_API int32_t cfg__lexstate(keln_cfg_file *node, int32_t condition) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__lexstate(st, condition) : 0;
}

KEL_API cfg__token *cfg__newtok(keln_cfg_file *node) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__newtok(st) : nullptr;
}

KEL_API cfg__token *cfg__cat(keln_cfg_file *node, cfg__token *a, cfg__token *b) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__cat(st, a, b) : nullptr;
}

KEL_API int32_t cfg__catbuf(keln_cfg_file *node, const cfg__token *chain, char **text, uint32_t *len) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__catbuf(st, chain, text, len) : 0;
}

KEL_API void cfg__clearparse(keln_cfg_file *node, int32_t flag) {
    if (cfg__readstate *st = reader_of(node)) cfg__clearparse(st, flag);
}

KEL_API void cfg__clearbuf(keln_cfg_file *node) {
    if (cfg__readstate *st = reader_of(node)) cfg__clearbuf(st);
}

KEL_API int32_t cfg__parse_error(keln_cfg_file *node) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__parse_error(st) : 0;
}

KEL_API int32_t cfg__add_section(keln_cfg_file *node, cfg__token *name) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__add_section(st, name) : 0;
}

KEL_API int32_t cfg__add_entry(keln_cfg_file *node, cfg__token *key, cfg__token *value) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__add_entry(st, key, value) : 0;
}

KEL_API int32_t cfg__add_include(keln_cfg_file *node, cfg__token *name) {
    cfg__readstate *st = reader_of(node);
    return st != nullptr ? cfg__add_include(st, name) : 0;
}
