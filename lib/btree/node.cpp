// NODE: the node primitives (see node.h for the node layout, the key order
// and the control block).  Every walk over a node's entries goes through
// node_next_pos, which stops at the end byte and at an entry that would run
// past NODE_ROOM bytes, so a damaged node can never lead a walk outside its
// buffer.
#include "btree/node.h"

#include <cstring>

int node_key_order(const uint8_t *a, int alen, const uint8_t *b, int blen) {
    int n = alen < blen ? alen : blen;
    // Keys share long prefixes: equal bytes are passed eight at a time.
    int i = 0;
    for (uint64_t x, y; i + 8 <= n; i += 8) {
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
    }
    for (; i < n; i++) {
        if (a[i] == b[i])
            continue;
        uint8_t x = AsciiUpper(a[i]), y = AsciiUpper(b[i]);
        if (x != y)
            return static_cast<int>(x) - static_cast<int>(y);
    }
    return alen - blen;
}

bool node_same_key(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           node_key_order(reinterpret_cast<const uint8_t *>(a.data()), static_cast<int>(a.size()),
                          reinterpret_cast<const uint8_t *>(b.data()),
                          static_cast<int>(b.size())) == 0;
}

int node_entry_order(const uint8_t *a, int alen, uint32_t adatum, const uint8_t *b, int blen,
                     uint32_t bdatum) {
    int c = node_key_order(a, alen, b, blen);
    if (c != 0)
        return c;
    return adatum < bdatum ? -1 : (adatum > bdatum ? 1 : 0);
}

// Layout helpers.  p is a position counted from the level byte.
static inline bool node_internal(const uint8_t *d) {
    return d[0] != 0;
}
static inline int node_first_pos(const uint8_t *d) {
    return node_internal(d) ? 5 : 1;
}
static inline int node_entry_size(const uint8_t *d, int p) {
    return (d[p] & NODE_LENGTH) + (node_internal(d) ? 9 : 5);
}

// The position of the entry after the one at p, or -1 when p is the end of
// the node: its key length is 0, or the entry (and the byte after it) would
// not fit in the buffer.
static inline int node_next_pos(const uint8_t *d, int p) {
    if ((d[p] & NODE_LENGTH) == 0)
        return -1;
    int q = p + node_entry_size(d, p);
    return q < NODE_ROOM ? q : -1;
}

// Makes the entry at p current (key, length, deleted mark, datum).
static void node_make_current(NCB *node, int p) {
    uint8_t *d = node->data;
    uint8_t len = d[p] & NODE_LENGTH;
    node->key = d + p + 1;
    node->keyLength = len;
    node->deleted = (d[p] & NODE_DELETED) ? 1 : 0;
    node->datum = get4(d + p + 1 + len);
}

static void node_clear_current(NCB *node) {
    node->key = nullptr;
    node->keyLength = 0;
    node->deleted = 0;
}

// Position of the current entry's length byte, or -1 when none is current.
static inline int node_current_pos(const NCB *node) {
    return node->key ? static_cast<int>(node->key - node->data) - 1 : -1;
}

// The right child of the internal entry at p.
static inline uint32_t node_right_child(const uint8_t *d, int p) {
    return get4(d + p + 1 + (d[p] & NODE_LENGTH) + 4);
}

void node_init_ncb(NCB *node, uint8_t *buffer) {
    memset(buffer, 0, NODE_SIZE);
    node_load_ncb(node, buffer);
}

void node_load_ncb(NCB *node, uint8_t *data) {
    node->data = data;
    node->key = nullptr;
    node->keyLength = 0;
    node->deleted = 0;
    node->datum = 0;
    node->child = 0;
}

void node_reload(NCB *node, uint8_t *data) {
    int p = node_current_pos(node);
    node->data = data;
    if (p < 0) {
        node_clear_current(node);
        return;
    }
    if (p < node_first_pos(data) || node_next_pos(data, p) < 0) {
        node_clear_current(node);
        return;
    }
    node_make_current(node, p);
}

int16_t node_search(NCB *node, int16_t length, const uint8_t *key, int16_t unique, uint32_t datum) {
    uint8_t *d = node->data;
    bool internal = node_internal(d);
    int p = node_first_pos(d);
    if (internal)
        node->child = get4(d + 1);
    for (;;) {
        int q = node_next_pos(d, p);
        if (q < 0) {
            node_clear_current(node);
            return internal ? NODE_DESCEND : NODE_AT_END;
        }
        uint8_t len = d[p] & NODE_LENGTH;
        node->key = d + p + 1;
        node->keyLength = len;
        node->deleted = (d[p] & NODE_DELETED) ? 1 : 0;
        int c = node_key_order(key, length, d + p + 1, len);
        if (c <= 0) {
            uint32_t e = get4(d + p + 1 + len);
            if (c == 0 && !unique)
                c = datum < e ? -1 : (datum > e ? 1 : 0);
            if (c <= 0) {
                node->datum = e;
                if (c == 0)
                    return NODE_EQUAL;
                return internal ? NODE_DESCEND : NODE_LEAF_BEFORE;
            }
        }
        if (internal)
            node->child = node_right_child(d, p);
        p = q;
    }
}

int16_t node_get_next(NCB *node) {
    uint8_t *d = node->data;
    int p = node_current_pos(node);
    if (p < 0) {
        p = node_first_pos(d);
        if (node_internal(d))
            node->child = get4(d + 1);
    } else {
        int q = node_next_pos(d, p);
        if (q < 0) {
            node_clear_current(node);
            return NODE_AT_END;
        }
        if (node_internal(d))
            node->child = node_right_child(d, p);
        p = q;
    }
    if (node_next_pos(d, p) < 0) {
        node_clear_current(node);
        return NODE_AT_END;
    }
    node_make_current(node, p);
    return NODE_EQUAL;
}

int16_t node_get_prev(NCB *node) {
    uint8_t *d = node->data;
    int target = node_current_pos(node);
    int p = node_first_pos(d), prev = -1;
    while (p != target) {
        int q = node_next_pos(d, p);
        if (q < 0)
            break;
        prev = p;
        p = q;
    }
    if (prev < 0) {
        if (node_internal(d))
            node->child = get4(d + 1);
        node_clear_current(node);
        return NODE_AT_END;
    }
    if (node_internal(d))
        node->child = node_right_child(d, prev);
    node_make_current(node, prev);
    return NODE_EQUAL;
}

uint8_t *node_end(NCB *node) {
    uint8_t *d = node->data;
    int p = node_first_pos(d);
    for (int q; (q = node_next_pos(d, p)) >= 0;)
        p = q;
    return d + p;
}

int16_t node_lth(NCB *node) {
    return static_cast<int16_t>(node_end(node) - node->data + 1);
}

uint8_t node_notbot(NCB *node) {
    return node->data[0];
}

void node_add_entry(NCB *node, uint8_t length, const uint8_t *key, uint32_t datum, uint32_t child) {
    uint8_t *d = node->data;
    bool internal = node_internal(d);
    int end = static_cast<int>(node_end(node) - d);
    int p = node_current_pos(node);
    if (p < 0 || p > end)
        p = end;
    length &= NODE_LENGTH;
    int size = length + (internal ? 9 : 5);
    if (length == 0 || end + 1 + size > NODE_ROOM)
        return; // no room: the caller checks node_lth first
    memmove(d + p + size, d + p, static_cast<size_t>(end - p + 1));
    d[p] = length;
    memcpy(d + p + 1, key, length);
    put4(d + p + 1 + length, datum);
    if (internal)
        put4(d + p + 5 + length, child);
    node_make_current(node, p);
}

// The middle entry: the first entry whose following entry starts past
// half the node's length, or the last entry.  -1 for a node without entries.
static int node_middle_pos(NCB *node) {
    uint8_t *d = node->data;
    int half = node_lth(node) / 2;
    int p = node_first_pos(d);
    for (;;) {
        int q = node_next_pos(d, p);
        if (q < 0)
            return -1;
        if (q > half || node_next_pos(d, q) < 0)
            return p;
        p = q;
    }
}

void node_split_node(NCB *node, NCB *right, uint8_t *rightBuffer, uint8_t *key, uint8_t *length,
                     uint32_t *datum, int16_t *deleted) {
    uint8_t *d = node->data;
    int end = static_cast<int>(node_end(node) - d);
    int mid = node_middle_pos(node);
    *length = 0;
    *datum = 0;
    *deleted = 0;
    if (mid < 0)
        return;
    uint8_t len = d[mid] & NODE_LENGTH;
    *length = len;
    memcpy(key, d + mid + 1, len);
    *datum = get4(d + mid + 1 + len);
    *deleted = (d[mid] & NODE_DELETED) ? 1 : 0;
    int after = mid + 1 + len + 4; // internal: the middle entry's child comes first
    memset(rightBuffer, 0, NODE_SIZE);
    rightBuffer[0] = d[0];
    memcpy(rightBuffer + 1, d + after, static_cast<size_t>(end - after + 1));
    // The left half ends at the middle entry; its tail is cleared so that
    // the block carries nothing behind the end byte.
    memset(d + mid, 0, NODE_ROOM - static_cast<size_t>(mid));
    node_load_ncb(node, d);
    node_load_ncb(right, rightBuffer);
}

void node_build_mid_level_node(NCB *node, uint8_t *buffer, uint32_t left, const uint8_t *key,
                               uint8_t length, uint32_t datum, uint32_t right) {
    length &= NODE_LENGTH;
    memset(buffer, 0, NODE_SIZE);
    buffer[0] = 1;
    put4(buffer + 1, left);
    buffer[5] = length;
    memcpy(buffer + 6, key, length);
    put4(buffer + 6 + length, datum);
    put4(buffer + 10 + length, right);
    buffer[14 + length] = 0;
    node_load_ncb(node, buffer);
    node_make_current(node, 5);
    node->child = right;
}

void node_delete_entryl(NCB *node) {
    if (node->key == nullptr)
        return;
    node->key[-1] |= NODE_DELETED;
    node->deleted = 1;
}

void node_undelete_entryl(NCB *node, uint32_t datum) {
    if (node->key == nullptr)
        return;
    put4(node->key + node->keyLength, datum);
    node->key[-1] = node->keyLength;
    node->deleted = 0;
    node->datum = datum;
}

int16_t node_part_key_compare(NCB *node, const uint8_t *key, int16_t n) {
    if (node->key == nullptr)
        return -1;
    if (n < 0 || n > node->keyLength)
        return 1;
    for (int i = 0; i < n; i++)
        if (AsciiUpper(node->key[i]) != AsciiUpper(key[i]))
            return 1;
    return 0;
}

const char *node_fault(const uint8_t *d, int16_t unique, int *at) {
    bool internal = node_internal(d);
    const uint8_t *prev = nullptr;
    int prevLen = 0;
    uint32_t prevDatum = 0;
    for (int p = node_first_pos(d), size; d[p] != 0; p += size) {
        *at = p;
        int len = d[p] & NODE_LENGTH;
        if (len == 0)
            return "a deleted mark without a key";
        size = len + (internal ? 9 : 5);
        if (p + size > NODE_SIZE - 1)
            return "an entry runs past 512 bytes";
        uint32_t datum = get4(d + p + 1 + len);
        if (prev != nullptr &&
            (unique ? node_key_order(d + p + 1, len, prev, prevLen)
                    : node_entry_order(d + p + 1, len, datum, prev, prevLen, prevDatum)) <= 0)
            return "keys out of order";
        prev = d + p + 1, prevLen = len, prevDatum = datum;
    }
    return nullptr;
}
