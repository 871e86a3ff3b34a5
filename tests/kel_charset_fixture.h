// kel_charset_fixture.h - descriptors the tests share: the Shift-JIS
// descriptor built from the generated kind-1002 image, and a small
// hand-made multibyte descriptor whose tables a test can bend.
#ifndef KEL_CHARSET_FIXTURE_H
#define KEL_CHARSET_FIXTURE_H

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures/charsets/sjis_image.h"
#include "kel_charattr.h"

namespace kel_test {

// Shift-JIS (code page 932).  The image is copied because building a
// descriptor rewrites its header.
class SjisDescriptor {
  public:
    SjisDescriptor()
        : image_(std::begin(kel_fixture::kSjisImage), std::end(kel_fixture::kSjisImage)) {
        built_ = kel_build_char_attrib(KEL_CHARATTR_IMAGE_MB, 0, "sjis", image_.data(), &attr_);
    }
    SjisDescriptor(const SjisDescriptor &) = delete;
    SjisDescriptor &operator=(const SjisDescriptor &) = delete;
    const kel_char_attrib *get() const { return &attr_; }
    int32_t built() const { return built_; }

  private:
    std::vector<unsigned char> image_;
    kel_char_attrib attr_{};
    int32_t built_ = 0;
};

// Shift-JIS whose length table is bent: every third byte value claims 0 or
// 15 bytes, so that walkers meet lengths that run past the text and lengths
// of 0.  The fuzz targets use it to show that nothing reads past the text.
class BrokenSjisDescriptor {
  public:
    BrokenSjisDescriptor() : lentable_(sjis_.get()->lentable, sjis_.get()->lentable + 256), attr_(*sjis_.get()) {
        for (int b = 0; b < 256; b += 3) lentable_[size_t(b)] = uint8_t(b % 2 ? 0x10 : 0x1F);
        attr_.lentable = lentable_.data();
    }
    BrokenSjisDescriptor(const BrokenSjisDescriptor &) = delete;
    BrokenSjisDescriptor &operator=(const BrokenSjisDescriptor &) = delete;
    const kel_char_attrib *get() const { return &attr_; }
    int32_t built() const { return sjis_.built(); }

  private:
    SjisDescriptor sjis_;
    std::vector<uint8_t> lentable_;
    kel_char_attrib attr_;
};

// The sound and the bent Shift-JIS descriptors together, as the fuzz
// targets of the text readers hold them; a descriptor that fails to build
// stops the process, since a fuzz target has no way to report it.
struct FuzzDescriptors {
    SjisDescriptor sjis;
    BrokenSjisDescriptor broken;
    FuzzDescriptors() {
        if (sjis.built() != 1 || broken.built() != 1) std::abort();
    }
};

// A two-byte set over the built-in single-byte rows: bytes 0x81 to 0x9F
// are lead bytes of two-byte characters (length 2, width 2) whose typemap
// page 1 holds rows for the second bytes; the length table and the typemap
// are writable so that a test can break them.
class ToyDescriptor {
  public:
    ToyDescriptor() {
        std::memcpy(typemap.data(), kel_get_typemap(), KEL_TYPEMAP_PAGE_BYTES);
        for (int b = 0; b < 256; ++b) lentable[size_t(b)] = 0x11;
        for (int b = 0x81; b <= 0x9F; ++b) {
            lentable[size_t(b)] = 0x22;
            set_row(0, uint8_t(b), 1, 1, 0x01, KEL_TM_LEAD);
        }
        // Page 1: every second byte an identifier character with no case,
        // 0x41 an upper-case letter whose lower form is 0x61 and back.
        for (int b = 0; b < 256; ++b) set_row(1, uint8_t(b), uint8_t(b), uint8_t(b), 0x01, KEL_TM_GRAPH);
        set_row(1, 0x41, 0x41, 0x61, 0x01, KEL_TM_UPPER);
        set_row(1, 0x61, 0x41, 0x61, 0x01, KEL_TM_LOWER);
        attr.status = 0;
        attr.charset_class = KEL_CHARSET_MULTIBYTE;
        attr.charset_id = 99;
        attr.name_len = 3;
        std::strcpy(attr.name, "toy");
        const uint8_t attrib[5] = {2, 1, 0, 2, 1};
        std::memcpy(attr.attrib, attrib, sizeof attrib);
        attr.lentable = lentable.data();
        attr.toascii = nullptr;
        attr.typemap = typemap.data();
        attr.soundex = kel_get_charattrib()->soundex;
    }
    ToyDescriptor(const ToyDescriptor &) = delete;
    ToyDescriptor &operator=(const ToyDescriptor &) = delete;
    void set_row(int page, uint8_t b, uint8_t up, uint8_t low, uint8_t lex, uint8_t flags) {
        uint8_t *r = typemap.data() + size_t(page) * KEL_TYPEMAP_PAGE_BYTES + size_t(b) * 4;
        r[0] = up, r[1] = low, r[2] = lex, r[3] = flags;
    }
    const kel_char_attrib *get() const { return &attr; }

    std::array<uint8_t, 256> lentable{};
    std::array<uint8_t, 2 * KEL_TYPEMAP_PAGE_BYTES> typemap{};
    kel_char_attrib attr{};
};

}  // namespace kel_test

#endif  // KEL_CHARSET_FIXTURE_H
