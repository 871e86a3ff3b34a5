// conv_fixture.h - a context with a hand-built default locale for the
// conversion tests: one character-set description node holding a given
// descriptor, one locale entry pointing at it for every category, and the
// locale object.  A second locale in another set can be made the same way
// and named by a data format; a locale of a row of the character-set
// table likewise.
#ifndef KEL_CONV_FIXTURE_H
#define KEL_CONV_FIXTURE_H

#include <cstring>
#include <string>

#include "kel_charattr.h"
#include "kel_conv.h"
#include "kel_csconv.h"
#include "kel_intl.h"
#include "kel_objid.h"

namespace kel_test {

class TestLocale {
  public:
    // The description may carry the identifier of its set, and the locale
    // the context that owns it.
    explicit TestLocale(const kel_char_attrib *attr, keln_gid_entry *id = nullptr, kel_context *owner = nullptr) {
        node_.id = id;
        node_.attrib = const_cast<kel_char_attrib *>(attr);
        entry_.charset = &node_;
        loc_.collate = loc_.ctype = loc_.message = loc_.monetary = loc_.numeric = loc_.time = &entry_;
        loc_.owner = owner;
    }
    TestLocale(const TestLocale &) = delete;
    TestLocale &operator=(const TestLocale &) = delete;
    kel_locale *get() { return &loc_; }

  private:
    kel_chardesc_node node_{};
    kel_intl_entry entry_{};
    kel_locale loc_{};
};

// A locale in the set of one row of the character-set table, as a loaded
// locale would hold it: a copy of the built-in descriptor with the row's
// set number, a description named by the row's identifier (looked up in
// the context's object-identifier table), and one entry in every slot.
class TableSetLocale {
  public:
    TableSetLocale(kel_context *ctx, const kel_charset_entry &row)
        : attr_(row_attrib(row)), locale_(&attr_, row_gid(ctx, row), ctx) {}
    TableSetLocale(const TableSetLocale &) = delete;
    TableSetLocale &operator=(const TableSetLocale &) = delete;
    kel_locale *get() { return locale_.get(); }

  private:
    static kel_char_attrib row_attrib(const kel_charset_entry &row) {
        kel_char_attrib a = *kel_get_charattrib();
        a.charset_id = uint8_t(row.charset_id);
        return a;
    }
    static keln_gid_entry *row_gid(kel_context *ctx, const kel_charset_entry &row) {
        keln_gid_entry *id = nullptr;
        int32_t cls = KEL_GID_CHARSET;
        std::string name = row.name;
        keln_globalid(ctx, KEL_GID_BY_NAME, &id, &cls, KEL_UNUSED, name.data(), KEL_NULLTERM, nullptr, nullptr);
        return id;
    }

    kel_char_attrib attr_;  // before locale_, which points at it
    TestLocale locale_;
};

// A context whose default locale uses `attr` (the built-in descriptor when
// none is given).
class TestContext {
  public:
    explicit TestContext(const kel_char_attrib *attr = kel_get_charattrib()) : locale_(attr) {
        ctx_.version = 114;
        ctx_.default_locale = locale_.get();
    }
    TestContext(const TestContext &) = delete;
    TestContext &operator=(const TestContext &) = delete;
    kel_context *get() { return &ctx_; }

  private:
    TestLocale locale_;
    kel_context ctx_{};
};

// A data format of a datatype and maximum length.
inline kel_datafmt fmt(kel_datatype type, int32_t maxlength = 0, uint32_t flags = 0) {
    kel_datafmt f{};
    f.datatype = type;
    f.maxlength = maxlength;
    f.format = flags;
    return f;
}

// A varchar holding `text` (at most 256 bytes), or any length word.
inline kel_varchar varchar(const std::string &text) {
    kel_varchar v{};
    v.len = int16_t(text.size());
    std::memcpy(v.str, text.data(), text.size() < 256 ? text.size() : 256);
    return v;
}

}  // namespace kel_test

#endif  // KEL_CONV_FIXTURE_H
