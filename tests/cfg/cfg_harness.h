// cfg_harness.h - runs the configuration scanner and parser on a file text
// and shows what they made: the tokens, or the sections with their entries,
// values and includes as one text, and the reports raised.
#ifndef KEL_TEST_CFG_HARNESS_H
#define KEL_TEST_CFG_HARNESS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cfg/kelcfg_records.h"
#include "cfg/kelcfgl.h"
#include "kel_intl.h"
#include "kel_test_util.h"
#include "tbxintl.h"

namespace kel_cfg_test {

// Turns the results of the configuration scanner and parser into plain values that a test can
// compare. Context supplies the allocator and an optional character set, Parse owns a file node
// with its data on such a context, and scan or dump reads the tokens or sections out. ReportLog
// redirects the report sink while it lives and copies what arrives. The callbacks take no user
// pointer and reach their target through the globals g_reports and g_sections, so only one log and
// one dump can be active at a time.
struct Report {
    uint32_t number;
    std::vector<std::string> params;
};

inline std::vector<Report> *g_reports = nullptr;

// The parameters are copied into strings, so a log does not depend on how long the caller's array
// lives. With no log alive the report is dropped.
inline void record_report(kel_context *, uint32_t number, const char *const *params, int32_t count) {
    if (g_reports == nullptr) return;
    Report r{number, {}};
    for (int32_t i = 0; i < count; ++i) r.params.emplace_back(params[i]);
    g_reports->push_back(std::move(r));
}

// Collects the reports raised while it lives.
class ReportLog {
public:
    ReportLog() {
        // The target is set before the sink is installed, so the first report already has a place
        // to go; the destructor undoes the two in the opposite order.
        g_reports = &reports_;
        previous_ = kel__cfg_set_report_sink(record_report);
    }
    ~ReportLog() {
        kel__cfg_set_report_sink(previous_);
        // Logs do not nest: once an inner one ends, the outer one receives nothing more.
        g_reports = nullptr;
    }
    ReportLog(const ReportLog &) = delete;
    ReportLog &operator=(const ReportLog &) = delete;
    const std::vector<Report> &reports() const { return reports_; }
    std::vector<uint32_t> numbers() const {
        std::vector<uint32_t> n;
        for (const Report &r : reports_) n.push_back(r.number);
        return n;
    }

private:
    std::vector<Report> reports_;
    kel_cfg_report_sink previous_ = nullptr;
};

inline void *ctx_alloc(kel_context *, size_t size) { return keln_malloc(size); }
inline void ctx_free(kel_context *, void *block) { keln_free(block); }

// A context with a default locale whose character set is `attr` (none when
// null).
class Context {
public:
    explicit Context(const kel_char_attrib *attr = nullptr) {
        ctx_.version = 114;
        ctx_.alloc_fn = ctx_alloc;
        ctx_.free_fn = ctx_free;
        if (attr != nullptr) {
            node_.attrib = const_cast<kel_char_attrib *>(attr);
            entry_.charset = &node_;
            locale_.ctype = &entry_;
            locale_.owner = &ctx_;
            ctx_.default_locale = &locale_;
        }
    }
    kel_context *get() { return &ctx_; }

private:
    // These members point at one another, so a Context must stay where it was constructed; a copy
    // would still point into the original.
    kel_context ctx_{};
    kel_chardesc_node node_{};
    kel_intl_entry entry_{};
    kel_locale locale_{};
};

// A parsed copy of one file being read, with its file node and one handle.
class Parse {
public:
    Parse(kel_context *ctx, const std::string &path) {
        handle_.ctx = ctx;
        // The single handle forms a ring of one, being its own next and prev, which agrees with
        // the count of 1.
        handle_.next = handle_.prev = &handle_;
        node_.head = &handle_;
        node_.count = 1;
        created_ = kel__cfg_data_create(ctx, path.data(), uint32_t(path.size()), &node_.data) == 1;
    }
    ~Parse() {
        // The reader hangs off node_.data, so the parse state is cleaned before the data is
        // dropped. After run() the flag is already false and nothing is cleaned twice.
        if (started_) cfg__clean_parse(&node_);
        kel__cfg_drop_data(node_.data);
    }
    Parse(const Parse &) = delete;
    Parse &operator=(const Parse &) = delete;

    bool created() const { return created_; }
    keln_cfg_file *node() { return &node_; }
    keln_cfg_data *data() { return node_.data; }

    int32_t start() {
        const int32_t rc = cfg__init_parse(&node_);
        started_ = rc == 1;
        return rc;
    }
    // The whole parse: 1 or 0 (init, parse and clean).
    int32_t run() {
        if (start() != 1) return 0;
        const int32_t rc = cfg__parse(&node_);
        cfg__clean_parse(&node_);
        started_ = false;
        return rc;
    }
    cfg__readstate *reader() { return node_.data->reader; }

private:
    keln_cfg handle_{};
    keln_cfg_file node_{};
    bool created_ = false;
    bool started_ = false;
};

inline std::string text_of(const char *p, uint32_t len) { return std::string(p, len); }

inline std::vector<keln_cfg_value *> linked_items(lm_list *list) {
    std::vector<keln_cfg_value *> out;
    lm_node *cursor = nullptr;
    void *item = nullptr;
    int32_t rc = lm_list_op(list, LM_FIRST, &cursor, 0, nullptr, &item);
    while (rc == 1 && item != nullptr) {
        out.push_back(static_cast<keln_cfg_value *>(item));
        // Reset before each step, so that a call which succeeds without storing an item ends the
        // loop and does not repeat the last value.
        item = nullptr;
        rc = lm_list_op(list, LM_NEXT, &cursor, 0, nullptr, &item);
    }
    return out;
}

inline std::vector<keln_cfg_section *> *g_sections = nullptr;
inline int32_t collect_section(void *item) {
    g_sections->push_back(static_cast<keln_cfg_section *>(item));
    return 1;
}

// The sections of a parsed copy as text, sorted by name and key so that it
// does not depend on hash order: "[name]{include=a;key=v1|v2;}" per section.
inline std::string dump(keln_cfg_data *data) {
    std::vector<keln_cfg_section *> sections;
    g_sections = &sections;
    lm_item_fn fn = collect_section;
    // The list operation gets the address of fn, not the function itself, so fn has to live until
    // the call returns.
    lm_list_op(data->sections, LM_APPLY, nullptr, 0, reinterpret_cast<void *>(&fn), nullptr);
    g_sections = nullptr;
    std::vector<std::string> parts;
    for (keln_cfg_section *s : sections) {
        std::string out = "[" + text_of(s->name, s->name_len) + "]{";
        for (keln_cfg_value *inc : linked_items(s->includes)) out += "include=" + text_of(inc->text, inc->len) + ";";
        std::vector<std::string> entries;
        for (keln_cfg_entry *e = s->first_entry; e != nullptr; e = e->next_in_section) {
            std::string line = text_of(e->key, e->key_len) + "=";
            bool first = true;
            for (keln_cfg_value *v : linked_items(e->values)) {
                if (!first) line += "|";
                line += text_of(v->text, v->len);
                first = false;
            }
            entries.push_back(line + ";");
        }
        // Only entries and sections are sorted. Includes and values keep their list order, because
        // that order is part of the result: k=1 followed by k=2 shows as "k=1|2;".
        std::sort(entries.begin(), entries.end());
        for (const std::string &e : entries) out += e;
        parts.push_back(out + "}");
    }
    std::sort(parts.begin(), parts.end());
    std::string all;
    for (const std::string &p : parts) all += p;
    return all;
}

// The tokens of a file as "code:bytes" items.
struct Token {
    int code;
    std::string bytes;
    bool operator==(const Token &o) const { return code == o.code && bytes == o.bytes; }
};

// GoogleTest finds this function by its name and prints tokens with it when a comparison fails. A
// newline shows as \x0a; the backslash is written in hex as well, so literal text cannot be
// mistaken for an escape.
inline void PrintTo(const Token &t, std::ostream *os) {
    *os << t.code << ":\"";
    for (unsigned char c : t.bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') *os << char(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            *os << hex;
        }
    }
    *os << "\"";
}

// Reads until code 0. The bytes are copied out of st->buf before cfg__clearparse runs, since the
// token holds only an offset and a length. A failed start gives an empty list, and the Parse
// destructor does the cleaning.
inline std::vector<Token> scan(Parse &parse) {
    std::vector<Token> out;
    if (parse.start() != 1) return out;
    cfg__readstate *st = parse.reader();
    for (;;) {
        cfg__token *tok = nullptr;
        const int code = cfg__nexttok(st, &tok);
        if (code == 0) break;
        out.push_back({code, std::string(reinterpret_cast<const char *>(st->buf) + tok->offset, tok->len)});
        cfg__clearparse(st, 1);
    }
    return out;
}

}  // namespace kel_cfg_test

#endif  // KEL_TEST_CFG_HARNESS_H
