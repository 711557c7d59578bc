// ZKKB: the editor's function table and its default key bindings.  Holds
// the name of every editor function by number, the two default translation
// tables (extended keys by scan code, other keys by character) and the
// prefix map behind Alt-L; installs these bindings or those of a binding
// file, writes them back, and computes for every function the binding text
// of the key that invokes it.
//
// The editor's root map zkKeyMap owns the chain of prefix maps; the
// library's default map keyXMap is given the same two tables (not the
// chain), so a binding file read into zkKeyMap changes both.  Until
// init_zk_kb or read_in_key_bindings runs, number_functions is 0 and
// function_names and functionBindings are null: every function name and
// binding text the library shows is empty.
#pragma once
#include <cstdint>
#include "keys/key.h"

constexpr int16_t ZK_NUMBER_FUNCTIONS = 166;

extern const int16_t zk_number_functions;                        // 166
extern const char *const zk_function_names[ZK_NUMBER_FUNCTIONS]; // by number
extern int16_t zk_pckey_function[KEY_EXT_SIZE];                  // default extended table
extern int16_t zk_asciikey_function[KEY_ASCII_SIZE];             // default character table
extern KeyMap zkKeyMap;  // id 0, the two tables above, root of the chain
extern KeyMap *zkLngMap; // the Alt-L prefix map; null before init_zk_kb
extern char *zkFunctionBindings[ZK_NUMBER_FUNCTIONS]; // texts made by ComputeBindings

// The function table in use, read by menus, the journal and the manual.
extern int16_t number_functions;          // 0 until the bindings are installed
extern const char *const *function_names; // null until then
extern char **functionBindings;           // null until then
extern char pbuf[256];                    // where each binding text is built
extern int16_t plen;

// Installs the default bindings: the function table, the two tables in
// keyXMap, the Alt-L prefix map with its five keys, the binding texts.
void init_zk_kb();
// Installs the bindings of the open binding file and closes it.
void read_in_key_bindings(int16_t fd);
// Shows "Writing key binding file" on the last screen row, writes zkKeyMap
// and its chain to the open file, closes it.
void write_out_key_bindings(int16_t fd);
// Fills functionBindings with the binding text of every function (texts of
// the previous call are not freed: call FreeBindings first).
void ComputeBindings();
// Frees the texts of functions 1 to number_functions - 1 (function 0's
// empty text and the table stay).
void FreeBindings();
// The number of the function whose name equals the text ignoring case;
// -1 when there is none.
int16_t lookup_func_name(const char *name);
