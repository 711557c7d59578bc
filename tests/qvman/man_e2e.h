// End-to-end support for the documentation generator: a scratch directory
// per test with a help database compiled by the built qvvol, and runs of
// the built qvman in it (headless), standard output and standard error
// kept apart.
#pragma once
#include "qvvol/e2e.h"

namespace mane2e {

using e2e::Result;

class Man : public e2e::Scratch {
protected:
    // Compiles the help source text into the volume symbol=file of the
    // database XE (XE.QVX, XE.QVV).
    void Volume(const std::string &symbol, const std::string &file, const std::string &text) {
        std::string source = symbol + ".txt";
        Write(source, text);
        Result r = Qvvol({"XE", symbol + "=" + file, source, "/B"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }

    // Runs qvman in the scratch directory (or in sub, a directory inside
    // it) with the extra environment env ("NAME=value ..."), in no locale
    // of its own unless env gives one (the manual then stays byte for byte).
    Result Qvman(const std::vector<std::string> &args, const std::string &env = "",
                 const std::string &sub = "") const {
        std::string cmd = "cd " + e2e::Quote(sub.empty() ? dir : Path(sub)) +
                          " && env -u QV_DRIVES -u QV_KEYS -u QV_KEYFILE -u XEHLP -u XEDIR " +
                          "-u XEKEY -u LC_ALL -u LC_CTYPE -u LANG QV_SCREEN=headless " + env + " " +
                          e2e::Quote(e2e::Bin("qvman"));
        for (const std::string &a : args)
            cmd += " " + e2e::Quote(a);
        cmd += " >" + e2e::Quote(dir + ".out") + " 2>" + e2e::Quote(dir + ".err") + " </dev/null";
        Result r;
        int rc = std::system(cmd.c_str());
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = e2e::Slurp(dir + ".out");
        r.err = e2e::Slurp(dir + ".err");
        return r;
    }

    // The manual for the format file text (written as XE.MAN), with the
    // database of the directory under its default name XE.QVD.
    Result Manual(const std::string &format, const std::string &env = "") {
        Write("XE.MAN", format);
        return Qvman({"XE.MAN"}, env);
    }
};

} // namespace mane2e
