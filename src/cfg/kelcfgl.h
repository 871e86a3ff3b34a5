// kelcfgl.h - the configuration file's character reader, scanner and the
// token records the parser keeps (internal).
#ifndef KEL_CFG_KELCFGL_H
#define KEL_CFG_KELCFGL_H

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "cfg/kelcfg_records.h"
#include "kel_charattr.h"
#include "tbxintl.h"

// Token codes of the scanner (0 is the end of the input).
inline constexpr int CFG_T_INCLUDE = 257;    // the include keyword
inline constexpr int CFG_T_CONTINUE = 258;   // \ (CR) LF
inline constexpr int CFG_T_EQUALS = 259;     // =
inline constexpr int CFG_T_ESCQUOTE = 260;   // "" inside a string
inline constexpr int CFG_T_IDENT = 261;
inline constexpr int CFG_T_LBRACKET = 262;   // [
inline constexpr int CFG_T_NEWLINE = 263;    // blanks, (CR) LF
inline constexpr int CFG_T_RBRACKET = 264;   // ]
inline constexpr int CFG_T_STRTEXT = 265;
inline constexpr int CFG_T_STREND = 266;
inline constexpr int CFG_T_STRSTART = 267;
inline constexpr int CFG_T_STRAY = 268;      // fits no rule
inline constexpr int CFG_T_VALUE = 269;
inline constexpr int CFG_T_BLANK = 270;      // blanks or a comment

// One token, or an empty piece.  A chain of pieces (linked by `piece`)
// stands for the joined text of its pieces; its first piece also knows the
// chain's last, so joining two chains takes constant time.
struct cfg__token {
    uint32_t len;           // bytes of its text
    cfg__token *next;       // next token of the reader's list (newest first)
    cfg__token *piece;      // next piece of its chain
    uint32_t offset;        // of its text in the reader's buffer
    cfg__token *tail;       // last piece of the chain this one starts
};

// The reader state of one parse, in the parsed copy's pool.
//
// The text buffer holds, in order: the texts of the tokens still on the
// token list, the bytes of characters handed to the scanner but not yet in
// a token ([tok_start, fill)), and bytes read from the file but not yet
// made into characters ([fill, raw_end)).  Each token's bytes are cut from
// the byte lengths of the characters the scanner matched for it, so a token
// holds exactly the raw bytes of its characters however far the scanner
// looked ahead.
struct cfg__readstate {
    uint32_t line;                  // 1 + the LF characters in tokens so far
    intl_iocsf *file;
    int32_t image;                  // image of the last character handed out (-1 at the end)
    int32_t prev_image;
    uint32_t len;                   // byte length of that character
    uint32_t prev_len;
    unsigned char *buf;             // pool memory, grown geometrically
    uint32_t fill;                  // bytes made into characters
    uint32_t tok_start;             // where the next token's text begins
    uint32_t pending;               // characters handed out, not yet in a token
    uint32_t size;                  // bytes of buf
    const kel_char_attrib *attr;    // of the file's character set (never null)
    cfg__token *tokens;             // newest first
    cfg__token *spare;              // freed tokens kept for reuse; pool memory
    uint32_t spare_count;           // tokens on the spare list
    keln_cfg_section *section;      // the current section, or null
    uint32_t section_valid;         // 1 valid, 0 marked bad

    uint32_t raw_end;               // bytes read from the file
    keln_cfg_file *node;
    keln_cfg_data *data;
    kel_context *ctx;               // receives the reports
    void *scanner;                  // the scanner's own state
    void *scanner_blocks[8];        // the scanner's live allocations, so that none is
    uint32_t scanner_block_count;   // lost when it runs out of memory half-way
    // The block the scanner's buffer moves into when it next doubles, made
    // before the scanner can need it: a growth then never fails half-way,
    // so a token is scanned without a jump set for the scanner's failure.
    void *scanner_reserve;
    size_t reserve_size;            // bytes of the reserve
    size_t reserve_copy;            // bytes of the buffer it was made for
    std::jmp_buf *scan_failure;     // where the scanner goes when it runs out of memory
    int32_t failed;                 // a read error or lack of memory: the load fails
    int32_t at_eof;                 // the file's end was read
    int32_t last_image;             // of the last character handed out, -1 before the first
    int32_t closed_line;            // the closing newline of a last line was handed out
    int32_t one_byte_only;          // every character is one byte
    int32_t whole_lines;            // 1: the parser takes plain entry lines whole (cfg__entry_line)
    int32_t between_lines;          // the parser has just ended a line of a section, no look-ahead read
    uint8_t one_byte[256];          // 1 when a character starting with the byte is one byte long
    uint8_t images[256];            // the image of that one-byte character
};

// The reader: the image of the next character (0 to 255), or -1 at the end
// of the file or on a failure.
int32_t cfg__getc(cfg__readstate *st);

// The scanner (generated) and its glue.
int cfg__lex(void *scanner);
int32_t cfg__lexstate(cfg__readstate *st, int32_t condition);
int32_t cfg__scanner_start(cfg__readstate *st);
void cfg__scanner_end(cfg__readstate *st);
int cfg__fill_images(cfg__readstate *st, char *out, int room);
int cfg__scanner_input(void *scanner, char *out, int room);
const char *cfg__scanner_text(cfg__readstate *st, int32_t *len);

// The parser's token source: the next token code, with its token in *value
// (null at the end); 0 also once the load has failed.
int cfg__nexttok(cfg__readstate *st, cfg__token **value);

// Takes a plain entry line ("key = words", ending in (CR) LF) whole from
// the scanner's buffer, as scanning its tokens would leave scanner and
// reader, and gives its key and value as one-piece tokens into *key and
// *value (pointing into the reader's buffer until the next cfg__clearbuf);
// the line's newline becomes the newest token.  Only for a parser between
// two lines of a section, not recovering from an error.  Returns 1, or 0
// (nothing changed) when the next line is anything else or not wholly in
// the buffer.
int32_t cfg__entry_line(cfg__readstate *st, cfg__token *key, cfg__token *value);

// Token routines.
cfg__token *cfg__newtok(cfg__readstate *st);
cfg__token *cfg__cat(cfg__readstate *st, cfg__token *a, cfg__token *b);
int32_t cfg__catbuf(cfg__readstate *st, const cfg__token *chain, char **text, uint32_t *len);
void cfg__clearparse(cfg__readstate *st, int32_t flag);
void cfg__clearbuf(cfg__readstate *st);
int32_t cfg__parse_error(cfg__readstate *st);

// Rule actions.
int32_t cfg__add_section(cfg__readstate *st, cfg__token *name);
int32_t cfg__add_entry(cfg__readstate *st, cfg__token *key, cfg__token *value);
int32_t cfg__add_include(cfg__readstate *st, cfg__token *name);
int32_t kel__cfg_drop_bad_section(cfg__readstate *st);

#endif  // KEL_CFG_KELCFGL_H
