// kel_errmsg.cpp - error texts: the parameter record of a report, the text
// "ROUTINE: LAYER: ORIGIN: MESSAGE" of an error number, and the client
// message handed to the context's callback.
//
// An error number is layer (bits 24-31), origin (16-23), severity (8-15)
// and message number (0-7).  The layer and origin texts are messages of
// catalogue layers 2 and 3 by those bytes; the message text is the message
// of the caller's layer by the low byte, or, for origin 5, the
// internationalisation library's own text of that code.  A part the
// catalogue cannot give falls back to the default message of layer 1 with
// the part's number, then to a built-in text, so a text is always built.
//
// Parameters after the first are put into the message text through
// intl_strbuild (placeholders %1 and %2).  The builder keeps no state; every
// part is copied out of the catalogue at once.

#include "kel_msg.h"

#include "kel_internal.h"
#include "tbxintl.h"

#include <cstring>
#include <initializer_list>
#include <string>

KEL_SOURCE_PATH("generic\\src\\kel_errmsg")

namespace {

// Part identifiers, which are also the numbers of the default messages of
// catalogue layer 1.
constexpr int32_t kPartMemory = 1;
constexpr int32_t kPartLayer = 2;
constexpr int32_t kPartOrigin = 3;
constexpr int32_t kPartMessage = 4;

constexpr int32_t kEndOfTable = -99999;

struct DefaultText {
    int32_t part;      // part identifier; kEndOfTable ends the table
    const char *text;  // the built-in text
};

constexpr DefaultText kDefaultTexts[] = {
    {kPartMemory, "unable to get string due to lack of memory"},
    {kPartLayer, "unable to get layer message string"},
    {kPartOrigin, "unable to get origin message string"},
    {kPartMessage, "unable to get error string"},
    {kEndOfTable, nullptr},
};

constexpr char kSeparator[] = ": ";
constexpr size_t kSeparatorLen = sizeof kSeparator - 1;
constexpr int32_t kFormatRoom = 512;  // room for the parameters beyond the template

const char *default_text(int32_t part) {
    for (const DefaultText &row : kDefaultTexts) {
        if (row.part == kEndOfTable) break;
        if (row.part == part) return row.text;
    }
    KEL_REQUIRE(false);
    return "";
}

// Copies the catalogue's message (layer, number) into `out`: 1, or the
// look-up's result with `out` unchanged.
int32_t fetch_copy(kel_context *ctx, kel_err_handle *handle, uint32_t layer, uint32_t number, std::string &out) {
    const kel_err_msgid id{layer, number};
    char *text = nullptr;
    const int32_t rc = kel_err_msg(ctx, handle, &id, &text);
    if (rc != PV_SUCCEED) return rc;
    out.assign(text);
    keln_free(text);
    return PV_SUCCEED;
}

// One part of the text: the catalogue's message, else the default message
// of the part, else the built-in text (at once without a catalogue handle).
std::string fetch_part(kel_context *ctx, kel_err_handle *handle, uint32_t layer, uint32_t number, int32_t part) {
    if (handle == nullptr) return default_text(part);
    std::string text;
    if (fetch_copy(ctx, handle, layer, number, text) == PV_SUCCEED) return text;
    if (fetch_copy(ctx, handle, KEL_MSG_LAYER_DEFAULTS, uint32_t(part), text) == PV_SUCCEED) return text;
    return default_text(part);
}

// The integer a parameter points to; false for a null address.
bool int_param(const kel_errparam &p, int32_t *out) {
    if (p.value == nullptr) return false;
    std::memcpy(out, p.value, sizeof *out);
    return true;
}

// Puts the parameters after the first into `tmpl`.  The template comes
// back unchanged when the record's pattern cannot be formatted (a null
// integer address, no memory, a template the builder refuses).
std::string format_message(const kel_errparams &ep, const std::string &tmpl) {
    const kel_errparam &p2 = ep.params[1];
    const kel_errparam &p3 = ep.params[2];
    const bool s2 = p2.type == KEL_EP_STRING;
    const bool s3 = p3.type == KEL_EP_STRING;
    KEL_REQUIRE(s2 || p2.type == KEL_EP_INT);
    KEL_REQUIRE(ep.count == 2 || s3 || p3.type == KEL_EP_INT);
    if ((!s2 && p2.type != KEL_EP_INT) || (ep.count == 3 && !s3 && p3.type != KEL_EP_INT)) return tmpl;
    if ((s2 && p2.value == nullptr) || (ep.count == 3 && s3 && p3.value == nullptr)) return tmpl;
    int32_t d2 = 0;
    int32_t d3 = 0;
    if ((!s2 && !int_param(p2, &d2)) || (ep.count == 3 && !s3 && !int_param(p3, &d3))) return tmpl;

    if (tmpl.size() > size_t(INT32_MAX - kFormatRoom)) return tmpl;
    const size_t room = tmpl.size() + kFormatRoom;
    auto *buf = static_cast<char *>(keln_malloc(room));
    if (buf == nullptr) return tmpl;
    const char *t = tmpl.c_str();
    const char *f = ep.format;
    const auto *v2 = static_cast<const char *>(p2.value);
    const auto *v3 = static_cast<const char *>(p3.value);
    int32_t n = -1;
    if (ep.count == 2) {
        n = s2 ? intl_strbuild(0, buf, room, t, f, v2) : intl_strbuild(0, buf, room, t, f, d2);
    } else if (s2 && s3) {
        n = intl_strbuild(0, buf, room, t, f, v2, v3);
    } else if (s2) {
        n = intl_strbuild(0, buf, room, t, f, v2, d3);
    } else if (s3) {
        n = intl_strbuild(0, buf, room, t, f, d2, v3);
    } else {
        n = intl_strbuild(0, buf, room, t, f, d2, d3);
    }
    std::string out = n >= 0 ? std::string(buf, size_t(n)) : tmpl;
    keln_free(buf);
    return out;
}

// Bounded append into the caller's buffer.
struct Out {
    char *buf;
    size_t size;
    size_t len = 0;
    void put(const char *s, size_t n) {
        const size_t room = size - len;
        const size_t take = n < room ? n : room;
        std::memcpy(buf + len, s, take);
        len += take;
    }
    void put(const std::string &s) { put(s.data(), s.size()); }
};

struct Param {
    int32_t type;       // KEL_EP_STRING or KEL_EP_INT
    const void *value;  // the caller's text or int32_t, not copied
};

// Clears the record, then stores the format, the name as the first
// parameter and the others after it in order; a null record is left
// alone and returned as null.
kel_errparams *build(kel_errparams *ep, const char *format, const char *name,
                     std::initializer_list<Param> rest) {
    if (ep == nullptr) return nullptr;
    constexpr size_t room = sizeof ep->params / sizeof ep->params[0];
    KEL_REQUIRE(rest.size() < room);
    std::memset(ep, 0, sizeof *ep);
    ep->count = static_cast<int32_t>(rest.size() + 1);
    ep->format = format;
    ep->params[0].type = KEL_EP_STRING;
    ep->params[0].value = name;
    size_t i = 1;
    for (const Param &p : rest) {
        if (i == room) break;
        ep->params[i].type = p.type;
        ep->params[i].value = p.value;
        ++i;
    }
    return ep;
}

// The text builder of kel_notrunc_errmsg, its arguments checked; a null
// handle gives every part its built-in text.
int32_t build_text(kel_context *ctx, kel_err_handle *handle, uint32_t errnum, const kel_errparams *ep,
                   const char *msg, int32_t msg_len, uint32_t msg_layer, int32_t fit, char *buf, int32_t buf_size,
                   int32_t *out_len) {
    KEL_EXPECT(ep->count >= 1 && ep->count <= 3, PV_FAIL);
    KEL_EXPECT(ep->params[0].type == KEL_EP_STRING && ep->params[0].value != nullptr, PV_FAIL);

    const auto *name = static_cast<const char *>(ep->params[0].value);
    const uint32_t origin = (errnum >> 16) & 0xffu;
    const std::string layer_text = fetch_part(ctx, handle, KEL_MSG_LAYER_LAYER, errnum >> 24, kPartLayer);
    const std::string origin_text = fetch_part(ctx, handle, KEL_MSG_LAYER_ORIGIN, origin, kPartOrigin);

    std::string message;
    if (msg != nullptr) {
        const size_t len = msg_len == -9 ? std::strlen(msg) : size_t(msg_len < 0 ? 0 : msg_len);
        message.assign(msg, len);
    } else if (origin != KEL_MSG_ORIGIN_INTL) {
        message = fetch_part(ctx, handle, msg_layer, errnum & 0xffu, kPartMessage);
        if (ep->count > 1) message = format_message(*ep, message);
    } else {
        KEL_EXPECT(ep->count == 1, PV_FAIL);
        message = intl_errstr(-int32_t(errnum & 0xffu));
    }

    const size_t name_len = std::strlen(name);
    const size_t total = name_len + 3 * kSeparatorLen + layer_text.size() + origin_text.size() + message.size();
    if (fit == 0 && total > size_t(buf_size)) {
        *out_len = total > size_t(INT32_MAX) ? INT32_MAX : int32_t(total);
        return KEL_TRACE(PV_FAIL);
    }
    Out out{buf, size_t(buf_size)};
    out.put(name, name_len);
    out.put(kSeparator, kSeparatorLen);
    out.put(layer_text);
    out.put(kSeparator, kSeparatorLen);
    out.put(origin_text);
    out.put(kSeparator, kSeparatorLen);
    out.put(message);
    *out_len = int32_t(out.len);
    return KEL_TRACE(PV_SUCCEED);
}

}  // namespace

extern "C" {

// Contract in kel_msg.h for the seven builders: each clears the record.
KEL_API kel_errparams *kel_ep_s(kel_errparams *ep, const char *name) {
    KEL_REQUIRE_PTR(ep);
    KEL_REQUIRE_PTR(name);
    return build(ep, "%s", name, {});
}

KEL_API kel_errparams *kel_ep_sd(kel_errparams *ep, const char *name, const int32_t *d) {
    KEL_REQUIRE_PTR(ep);
    KEL_REQUIRE_PTR(name);
    return build(ep, "%ld", name, {{KEL_EP_INT, d}});
}

KEL_API kel_errparams *kel_ep_ss(kel_errparams *ep, const char *name, const char *s) {
    KEL_REQUIRE_PTR(ep);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(s);
    return build(ep, "%s", name, {{KEL_EP_STRING, s}});
}

KEL_API kel_errparams *kel_ep_sss(kel_errparams *ep, const char *name, const char *s1, const char *s2) {
    KEL_REQUIRE_PTR(ep);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(s1);
    KEL_REQUIRE_PTR(s2);
    return build(ep, "%s %s", name, {{KEL_EP_STRING, s1}, {KEL_EP_STRING, s2}});
}

KEL_API kel_errparams *kel_ep_sds(kel_errparams *ep, const char *name, const int32_t *d, const char *s) {
    KEL_REQUIRE_PTR(ep);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(s);
    return build(ep, "%ld %s", name, {{KEL_EP_INT, d}, {KEL_EP_STRING, s}});
}

KEL_API kel_errparams *kel_ep_sdd(kel_errparams *ep, const char *name, const int32_t *d1, const int32_t *d2) {
    KEL_REQUIRE_PTR(ep);
    KEL_REQUIRE_PTR(name);
    return build(ep, "%ld %ld", name, {{KEL_EP_INT, d1}, {KEL_EP_INT, d2}});
}

KEL_API kel_errparams *kel_ep_ssd(kel_errparams *ep, const char *name, const char *s, const int32_t *d) {
    KEL_REQUIRE_PTR(ep);
    KEL_REQUIRE_PTR(name);
    KEL_REQUIRE_PTR(s);
    return build(ep, "%s %ld", name, {{KEL_EP_STRING, s}, {KEL_EP_INT, d}});
}

// Contract in kel_msg.h.
KEL_API int32_t kel_notrunc_errmsg(kel_context *ctx, kel_err_handle *handle, uint32_t errnum,
                                   const kel_errparams *ep, const char *msg, int32_t msg_len,
                                   uint32_t msg_layer, int32_t fit, char *buf, int32_t buf_size,
                                   int32_t *out_len) {
    KEL_EXPECT_PTR(ctx, PV_FAIL);
    KEL_EXPECT_PTR(handle, PV_FAIL);
    KEL_EXPECT_PTR(ep, PV_FAIL);
    KEL_EXPECT_PTR(buf, PV_FAIL);
    KEL_EXPECT_PTR(out_len, PV_FAIL);
    KEL_EXPECT(buf_size >= 0 && (fit == 0 || fit == 1), PV_FAIL);
    return build_text(ctx, handle, errnum, ep, msg, msg_len, msg_layer, fit, buf, buf_size, out_len);
}

// Contract in kel_msg.h.
KEL_API void kel_build_errmsg(kel_context *ctx, kel_err_handle *handle, uint32_t errnum,
                              const kel_errparams *ep, const char *msg, int32_t msg_len, uint32_t msg_layer,
                              char *buf, int32_t buf_size, int32_t *out_len) {
    (void)kel_notrunc_errmsg(ctx, handle, errnum, ep, msg, msg_len, msg_layer, 1, buf, buf_size, out_len);
}

// Contract in kel_msg.h.
KEL_API int32_t kel__err_raise_callback(kel_context *ctx, uint32_t errnum, const kel_errparams *ep) {
    KEL_EXPECT_PTR(ctx, PV_FAIL);
    KEL_EXPECT_PTR(ep, PV_FAIL);
    if (ctx->client_msg_fn == nullptr) return PV_FAIL;
    // Without a catalogue handle every part is its built-in text.
    auto *handle = static_cast<kel_err_handle *>(ctx->msg_handle);

    kel_clientmsg rec{};
    int32_t len = 0;
    (void)build_text(ctx, handle, errnum, ep, nullptr, 0, KEL_MSG_LAYER_API, 1, rec.text, KEL_CLIENTMSG_TEXT_ROOM - 1,
                     &len);
    rec.text[len] = '\0';
    rec.textlen = len;
    if (handle == nullptr ||
        kel_err_sqlstate(ctx, handle, errnum & 0xffu, KEL_MSG_LAYER_API, rec.sqlstate, int32_t(sizeof rec.sqlstate),
                         &rec.sqlstatelen) != PV_SUCCEED ||
        rec.sqlstatelen == 0) {
        std::memset(rec.sqlstate, 0, sizeof rec.sqlstate);
        std::memcpy(rec.sqlstate, "ZZZZZ", 5);
        rec.sqlstatelen = 5;
    }
    rec.severity = int32_t((errnum >> 8) & 0xffu);
    rec.msgnumber = int32_t(errnum);

    kel_clientmsg_fn fn = nullptr;
    static_assert(sizeof fn == sizeof ctx->client_msg_fn);
    std::memcpy(&fn, &ctx->client_msg_fn, sizeof fn);
    return fn(ctx, &rec);
}

}  // extern "C"
