// A generated help source set of many files with many symbols that differ
// only in case, as help written for a case-sensitive tool has them: the
// files, what the compiler and the checker must say of each clash, and
// which symbols an index built with clashes skipped holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// An alias that differs from an earlier symbol of its topic only in case.
struct Clash {
    std::string file; // under the corpus directory
    uint32_t line;
    std::string symbol;
    std::string other; // the earlier symbol
    uint32_t otherLine;
};

struct ClashCorpus {
    std::vector<std::pair<std::string, std::string>> files; // name, text, in byte order
    std::vector<Clash> clashes;                             // in compile order
    std::vector<std::string> kept;                          // every symbol that is no clash
};

// files files of topics topics each, named src/partNN.txt.  Topic t of
// file f is "f<f> topic <t>"; every third topic has the alias "tag-<f>-<t>"
// and after it "TAG-<f>-<t>" (a clash); every fifth repeats its own
// symbol in upper case (a clash) and then gets the alias "more <f> <t>".
inline ClashCorpus MakeClashCorpus(int files, int topics) {
    ClashCorpus c;
    for (int f = 0; f < files; f++) {
        char name[32];
        std::snprintf(name, sizeof name, "src/part%02d.txt", f);
        std::string text;
        uint32_t line = 0;
        auto header = [&](const std::string &symbol) {
            text += "+++ " + symbol + "\n";
            return ++line;
        };
        for (int t = 0; t < topics; t++) {
            std::string first = "f" + std::to_string(f) + " topic " + std::to_string(t);
            uint32_t firstLine = header(first);
            c.kept.push_back(first);
            if (t % 3 == 0) {
                std::string tag = "tag-" + std::to_string(f) + "-" + std::to_string(t);
                uint32_t tagLine = header(tag);
                c.kept.push_back(tag);
                std::string upper = "TAG-" + std::to_string(f) + "-" + std::to_string(t);
                c.clashes.push_back({name, header(upper), upper, tag, tagLine});
            }
            if (t % 5 == 0) {
                std::string upper = "F" + std::to_string(f) + " TOPIC " + std::to_string(t);
                c.clashes.push_back({name, header(upper), upper, first, firstLine});
                std::string more = "more " + std::to_string(f) + " " + std::to_string(t);
                header(more);
                c.kept.push_back(more);
            }
            text += "Text of " + first + ".\n\n---\n";
            line += 3;
        }
        c.files.emplace_back(name, text);
    }
    return c;
}

} // namespace support
