// The command line of the programs whose options are named (--name, or
// --name VALUE): a table of options, the operands in their order, --help
// and --version, and usage errors told as one line "PROGRAM: what" with
// the pointer to --help.
#pragma once
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

// An option: its name, whether the next argument is its value (and the
// message when there is none: null for "option NAME needs a value"), and
// what it sets.
template <typename Options> struct ArgOption {
    const char *name;
    bool takesValue;
    void (*set)(Options *options, const char *value);
    const char *noValue = nullptr;
};

// A program's command line.  operandsMost tells how many operands the
// options given so far allow.
template <typename Options> struct ArgCommand {
    const char *program; // names the program in messages and --version
    const char *version;
    const char *usage; // what --help prints
    int usageStatus;   // the exit status of a usage error
    std::span<const ArgOption<Options>> options;
    size_t (*operandsMost)(const Options &options);
};

// Writes "PROGRAM: " and the message (format with one text) and the line
// that points to --help, on standard error; returns status.
int ArgUsageError(const char *program, int status, const char *format, const char *what);

// --help (the usage on standard output) or --version (its line); 0.
int ArgAnswer(const char *program, const char *version, const char *usage, bool help);

// Fills options and operands from argv[1..]; "--" ends the options.  True
// to go on; false when the command line is answered already, with the
// exit status in *status: after a usage error, --help or --version (those
// two once the whole line is read, --help first).
template <typename Options>
const ArgOption<Options> *ArgFind(std::span<const ArgOption<Options>> options, const char *name) {
    for (const ArgOption<Options> &o : options)
        if (std::strcmp(o.name, name) == 0)
            return &o;
    return nullptr;
}

template <typename Options>
bool ArgParse(const ArgCommand<Options> &command, int argc, char **argv, Options *options,
              std::vector<const char *> *operands, int *status) {
    bool onlyOperands = false, help = false, version = false;
    auto refuse = [&](const char *format, const char *what) {
        *status = ArgUsageError(command.program, command.usageStatus, format, what);
        return false;
    };
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        bool option = !onlyOperands && arg[0] == '-' && arg[1] != '\0';
        if (option && std::strcmp(arg, "--") == 0) {
            onlyOperands = true;
        } else if (option && std::strcmp(arg, "--help") == 0) {
            help = true;
        } else if (option && std::strcmp(arg, "--version") == 0) {
            version = true;
        } else if (option) {
            const ArgOption<Options> *o = ArgFind(command.options, arg);
            if (o == nullptr)
                return refuse("unknown option %s", arg);
            if (o->takesValue && i + 1 >= argc)
                return o->noValue != nullptr ? refuse("%s", o->noValue)
                                             : refuse("option %s needs a value", arg);
            o->set(options, o->takesValue ? argv[++i] : nullptr);
        } else if (operands->size() < command.operandsMost(*options)) {
            operands->push_back(arg);
        } else {
            return refuse("unexpected argument %s", arg);
        }
    }
    if (help || version)
        *status = ArgAnswer(command.program, command.version, command.usage, help);
    return !help && !version;
}
