// Message look-up beside glibc's dgettext on a catalogue of the same
// texts: the messages of the default tree's kelnlib.loc (us_english), and a
// .mo made from them with msgfmt in the set-up, keyed "SECTION NUMBER".
//
//   Cached     a message already in the node (kel_err_msg, which hands out a
//              copy made under the node's mutex, freed again here) beside
//              dgettext of a loaded domain.
//   FirstLoad  a fresh node: kel_errinit (reading the file and its four
//              defaults) and one message loaded on demand, beside binding a
//              domain not loaded before and its first dgettext.
//
// The set-up checks that both give the same text for every message.

#include <benchmark/benchmark.h>

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kel_chardesc.h"
#include "kel_msg.h"
#include "kel_objid.h"
#include "kel_path.h"
#include "tbxintl.h"

namespace {

[[noreturn]] void die(const char *what) {
    std::fprintf(stderr, "msgcat_bench: %s\n", what);
    std::exit(1);
}

struct Message {
    uint32_t layer;
    uint32_t number;
    std::string key;   // the msgid: "SECTION NUMBER"
    std::string text;  // as the catalogue hands it out
};

constexpr struct {
    uint32_t layer;
    const char *section;
} kLayers[] = {{1, "keldefaults"}, {2, "kellayer"}, {3, "kelorigin"}, {4, "kelapierror"}};

// The escapes the generator writes: \\, \" and \n.
std::string unescape(const char *v) {
    std::string o;
    for (; *v != '\0'; ++v) {
        if (*v == '\\' && v[1] != '\0') {
            ++v;
            o += *v == 'n' ? '\n' : *v;
        } else {
            o += *v;
        }
    }
    return o;
}

// The messages of the tree's file, read with the sectioned reader.
std::vector<Message> read_tree_messages() {
    std::vector<Message> out;
    const std::string path = std::string(KEL_SHARE_DIR) + "/locales/message/us_english/kelnlib.loc";
    intl_reader r;
    if (intl_open(path.c_str(), &r) != INTL_OK) die("kelnlib.loc does not open");
    int32_t st = 0;
    while (const char *sec = intl_nextsection(&r, &st)) {
        uint32_t layer = 0;
        for (const auto &l : kLayers)
            if (std::strcmp(l.section, sec) == 0) layer = l.layer;
        const std::string section = sec;
        while (const char *key = intl_nextentry(&r, &st)) {
            Message m{layer, uint32_t(std::atoi(key)), section + " " + key, ""};
            intl_nextvalue(&r, &st);  // the SQLSTATE
            while (const char *v = intl_nextvalue(&r, &st)) m.text += unescape(v);
            if (layer != 0) out.push_back(m);
        }
    }
    intl_close(&r);
    return out;
}

std::string po_quote(const std::string &s) {
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\';
        o += c;
    }
    return o + "\"";
}

// A catalogue of one language in UTF-8, as the locale loader would hang it.
struct Catalogue {
    kel_context ctx{};
    kel_intl_globals g{};
    kel_locale def{};
    kel_intl_entry entry{};
    keln_gid_name names[2]{};
    keln_gid_entry ids[2]{};
    char charset[5] = "utf8";
    char lang[11] = "us_english";

    Catalogue() {
        setenv("TABRIX", KEL_SHARE_DIR, 1);
        ctx.intl_globals = &g;
        ctx.default_locale = &def;
        names[0] = {charset, 4, nullptr};
        names[1] = {lang, 10, nullptr};
        for (int i = 0; i < 2; ++i) {
            ids[i].names = &names[i];
            ids[i].name_count = 1;
        }
        entry.charset_name = charset;
        entry.charset_name_len = 4;
        entry.language_name = lang;
        entry.language_name_len = 10;
        char path[KEL_PATH_OPEN_ROOM];
        if (kel_intl_chardesc_load(&ctx, &ids[0], &entry, path, sizeof path) != 1) die("utf8 does not load");
        g.utf8 = entry.charset;
        def.message = &entry;
    }
    ~Catalogue() {
        close();
        kel_intl_chardesc_drop(&ctx);
    }
    int32_t open() {
        if (kel__msg_node_attach(&ctx, &ids[1], &entry, nullptr) != 1) die("no node");
        return kel_errinit(&ctx);
    }
    void close() {
        kel_errdrop(&ctx);
        keln_intl_message_drop(&ctx);
    }
    std::string msg(uint32_t layer, uint32_t number) {
        const kel_err_msgid id{layer, number};
        char *text = nullptr;
        if (kel_err_msg(&ctx, static_cast<kel_err_handle *>(ctx.msg_handle), &id, &text) != 1) return "<none>";
        std::string s = text;
        keln_free(text);
        return s;
    }
};

// The gettext side: a .mo of the same texts under a scratch directory, and
// as many copies of it under other domain names as first loads are timed.
struct Gettext {
    std::filesystem::path dir;
    std::filesystem::path lc_dir;
    int next_domain = 0;

    explicit Gettext(const std::vector<Message> &msgs) {
        const char *loc = nullptr;
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "de_DE.utf8"})
            if ((loc = std::setlocale(LC_MESSAGES, name)) != nullptr) break;
        if (loc == nullptr) die("no locale for dgettext");
        dir = std::filesystem::temp_directory_path() / ("msgcat_bench." + std::to_string(getpid()));
        lc_dir = dir / loc / "LC_MESSAGES";
        std::filesystem::create_directories(lc_dir);
        const std::filesystem::path po = dir / "kelnlib.po";
        {
            std::ofstream f(po);
            f << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
            for (const Message &m : msgs) f << "msgid " << po_quote(m.key) << "\nmsgstr " << po_quote(m.text) << "\n\n";
        }
        const std::string cmd = "msgfmt -o '" + (lc_dir / "kelnlib.mo").string() + "' '" + po.string() + "'";
        if (std::system(cmd.c_str()) != 0) die("msgfmt failed");
        bindtextdomain("kelnlib", dir.c_str());
    }
    ~Gettext() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A domain name not bound before, with its own copy of the catalogue.
    std::string fresh_domain() {
        const std::string name = "kelnlib" + std::to_string(next_domain++);
        std::filesystem::create_symlink(lc_dir / "kelnlib.mo", lc_dir / (name + ".mo"));
        bindtextdomain(name.c_str(), dir.c_str());
        return name;
    }
};

struct Setup {
    std::vector<Message> msgs = read_tree_messages();
    Catalogue cat;
    Gettext gt{msgs};

    Setup() {
        if (msgs.size() < 20) die("too few messages in the tree");
        if (cat.open() != 1) die("kel_errinit failed");
        for (const Message &m : msgs) {
            const std::string ours = cat.msg(m.layer, m.number);
            const char *theirs = dgettext("kelnlib", m.key.c_str());
            if (ours != m.text || m.text != theirs) {
                std::fprintf(stderr, "%s: ours \"%s\", dgettext \"%s\"\n", m.key.c_str(), ours.c_str(), theirs);
                die("the catalogue and dgettext differ");
            }
        }
    }
};

Setup &setup() {
    static Setup s;
    return s;
}

void BM_Cached_kel_err_msg(benchmark::State &state) {
    Setup &s = setup();
    kel_err_handle *h = static_cast<kel_err_handle *>(s.cat.ctx.msg_handle);
    size_t i = 0;
    for (auto _ : state) {
        const Message &m = s.msgs[i++ % s.msgs.size()];
        const kel_err_msgid id{m.layer, m.number};
        char *text = nullptr;
        kel_err_msg(&s.cat.ctx, h, &id, &text);
        benchmark::DoNotOptimize(text);
        keln_free(text);
    }
}
BENCHMARK(BM_Cached_kel_err_msg);

void BM_Cached_dgettext(benchmark::State &state) {
    Setup &s = setup();
    size_t i = 0;
    for (auto _ : state) {
        const Message &m = s.msgs[i++ % s.msgs.size()];
        benchmark::DoNotOptimize(dgettext("kelnlib", m.key.c_str()));
    }
}
BENCHMARK(BM_Cached_dgettext);

void BM_FirstLoad_kel_errinit(benchmark::State &state) {
    Setup &s = setup();
    s.cat.close();
    for (auto _ : state) {
        if (s.cat.open() != 1) die("kel_errinit failed");
        benchmark::DoNotOptimize(s.cat.msg(4, 8));
        s.cat.close();
    }
    if (s.cat.open() != 1) die("kel_errinit failed");
}
BENCHMARK(BM_FirstLoad_kel_errinit)->Iterations(300);

void BM_FirstLoad_dgettext(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string domain = s.gt.fresh_domain();
        state.ResumeTiming();
        benchmark::DoNotOptimize(dgettext(domain.c_str(), "kelapierror 8"));
    }
}
BENCHMARK(BM_FirstLoad_dgettext)->Iterations(300);

}  // namespace
