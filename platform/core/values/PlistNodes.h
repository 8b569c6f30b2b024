#pragma once
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>

// How our readers make libplist's nodes. libplist 2.2 copies every text and data it is
// given into a buffer of its own, looks a key up before it adds it to a dictionary
// (walking every key there), and keeps a date's seconds in 32 bits on their way in:
// its interface makes a large tree in more steps, and holds more at its peak, than
// its own readers do. Where libplist's nodes are laid out as 2.2 lays them out
// (asked once, of nodes made through the interface), a node takes a buffer of ours,
// a dictionary is made of its keys and values as they stand, and a date keeps its
// seconds exactly; anywhere else every node is made through the interface, value for
// value the same.
//
// It uses libplist and the C library only (see PlistGuard.h).
namespace PlistNodes {

// Whether libplist's nodes are laid out as 2.2 lays them out, and that layout is
// used.
bool LayoutKnown();

// For tests only: makes LayoutKnown false for the whole process from now on (or
// true again where the layout is known), so that every reading makes its nodes
// through libplist's interface, as with a libplist laid out otherwise. No
// environment or setting reaches it.
void SetLayoutIgnoredForTests(bool ignored);

// A text or data node holding size bytes from buffer (malloc's; a text's with a
// NUL after them), which it takes: node, made empty of its kind, or a new one
// (nullptr for none). The node keeps the buffer itself where the layout is known,
// else a copy of it, and the buffer is freed.
plist_t Holding(plist_t node, char* buffer, uint64_t size, bool text);

// A key node of size bytes from buffer (as Holding), for Dictionary.
plist_t Key(char* buffer, uint64_t size);

// A dictionary made pair by pair, each key a Key node and none twice, taking every
// node: opened, added to, then closed, which gives the dictionary. Linear in its
// pairs, no key looked up and no table of libplist's made. Only where LayoutKnown.
plist_t OpenDictionary();
void AddPair(plist_t open, plist_t key, plist_t value);
plist_t CloseDictionary(plist_t open);

// A date node of seconds since 2001-01-01 00:00:00 GMT, exactly.
plist_t Date(double seconds);

}  // namespace PlistNodes
