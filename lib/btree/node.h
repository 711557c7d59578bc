// NODE: one B-tree node in memory: its layout, the key order, and the
// primitives that read and change a node through its node control block.
//
// A node lives in a buffer of at least NODE_ROOM bytes (a cache buffer or
// a work buffer).  On disk a node uses at most 512 bytes of its block; the
// rest of the block carries no information (written as zeros).
//
// Leaf node:
//
//   Position           Size      Content
//   0                  1         level byte: 0
//   1                  variable  entries in key order, each:
//                                  length byte, key bytes, datum (4)
//   after the entries  1         end byte: 0
//
// Internal node:
//
//   Position           Size      Content
//   0                  1         level byte: non-zero (1 when written here)
//   1                  4         first child: block offset of the subtree of
//                                keys before the first entry
//   5                  variable  entries in key order, each: length byte,
//                                key bytes, datum (4), child (4) = the
//                                subtree of keys between this entry and the
//                                next
//   after the entries  1         end byte: 0
//
// Length byte: bits 0-6 the key length (1 to 127), bit 7 the deleted mark.
// A byte whose key length is 0 ends the node.  Integers are little-endian.
// An entry takes key length + 5 bytes in a leaf, + 9 in an internal node.
// An empty leaf is the two bytes 0, 0.
//
// Key order: bytes compare as unsigned after a-z are turned to A-Z in both
// keys; the first differing byte decides; a key that is a prefix of the
// other comes first.  Equal keys are the same key; where equal keys are
// allowed (unique 0) they are ordered by datum, smaller first.
//
// Hostile bytes: every walk stops at the end byte or where an entry would
// run past NODE_ROOM bytes, whichever comes first; nothing here reads or
// writes outside the node's buffer.  Deleted entries take part in every
// comparison like live ones.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/bytes.h"

constexpr uint16_t NODE_SIZE = 512;      // bytes a node may use on disk
constexpr uint16_t NODE_ROOM = 659;      // bytes every node buffer holds
constexpr uint16_t NODE_WORK_SIZE = 660; // the split's work buffer
constexpr uint8_t NODE_KEY_MAX = 127;    // longest key
constexpr uint8_t NODE_DELETED = 0x80;   // deleted mark in a length byte
constexpr uint8_t NODE_LENGTH = 0x7F;    // key length bits of a length byte

// Results of node_search, node_get_next and node_get_prev.
constexpr int16_t NODE_LEAF_BEFORE = 0; // leaf: before the first greater entry
constexpr int16_t NODE_DESCEND = 1;     // internal: descend into node->child
constexpr int16_t NODE_EQUAL = 2;       // an equal entry is current / an entry became current
constexpr int16_t NODE_AT_END = 3;      // leaf: at its end / no entry

// Node control block: the cursor of the node primitives.
//
//   Field      Type       Meaning
//   data       uint8_t *  the node's bytes (a cache buffer or a work buffer)
//   key        uint8_t *  the current entry's key inside data; null when
//                         no entry is current
//   keyLength  uint8_t    its key length without the deleted bit; 0 when
//                         no entry is current
//   deleted    int16_t    1 when the current entry is marked deleted
//   datum      uint32_t   the current entry's datum
//   child      uint32_t   the child pointer the last primitive picked
struct NCB {
    uint8_t *data;
    uint8_t *key;
    uint8_t keyLength;
    int16_t deleted;
    uint32_t datum;
    uint32_t child;
};

// Key order of two keys: <0, 0 or >0 (case of a-z ignored, shorter prefix first).
int node_key_order(const uint8_t *a, int alen, const uint8_t *b, int blen);
// True when the two texts are one key (the same but for the case of a-z).
bool node_same_key(std::string_view a, std::string_view b);
// Key order with the datum tie-break: <0, 0 or >0.
int node_entry_order(const uint8_t *a, int alen, uint32_t adatum, const uint8_t *b, int blen,
                     uint32_t bdatum);

void node_init_ncb(NCB *node, uint8_t *buffer);
void node_load_ncb(NCB *node, uint8_t *data);
int16_t node_search(NCB *node, int16_t length, const uint8_t *key, int16_t unique, uint32_t datum);
int16_t node_get_next(NCB *node);
int16_t node_get_prev(NCB *node);
void node_add_entry(NCB *node, uint8_t length, const uint8_t *key, uint32_t datum, uint32_t child);
// Cuts an overfull node in two around its middle entry; the middle entry's
// key is copied into key (room for 127 bytes).
void node_split_node(NCB *node, NCB *right, uint8_t *rightBuffer, uint8_t *key, uint8_t *length,
                     uint32_t *datum, int16_t *deleted);
void node_build_mid_level_node(NCB *node, uint8_t *buffer, uint32_t left, const uint8_t *key,
                               uint8_t length, uint32_t datum, uint32_t right);
void node_delete_entryl(NCB *node);
void node_undelete_entryl(NCB *node, uint32_t datum);
int16_t node_lth(NCB *node);
uint8_t *node_end(NCB *node);
uint8_t node_notbot(NCB *node);
int16_t node_part_key_compare(NCB *node, const uint8_t *key, int16_t n);

// The first fault of a node's bytes, or null when it is sound: key lengths
// 1 to 127, entries and the end byte within 512 bytes, keys rising by the
// key order (with the datum tie-break where unique is 0).  *at is the
// position of the entry where the fault is.  Reads at most 512 bytes.
const char *node_fault(const uint8_t *data, int16_t unique, int *at);

// Points the control block at new bytes of the same node (the block read
// again into another buffer) and keeps the current entry at the same place;
// the entry's fields are read again from the new bytes.
void node_reload(NCB *node, uint8_t *data);
