#pragma once
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

// An allocator for what a reading works in beside the tree it makes: a block of
// kMapped bytes or more is mapped apart from the heap and given back to the system
// when freed. A request of that size from the heap first merges every small block
// freed before it (the nodes of the tree a program read last, waiting to be reused
// by the next) into the heap's top, which the C library then gives back and the
// reading faults in again; the tree's own nodes then come from the heap as the
// program's other readings' do.
void* AllocateApart(size_t bytes);
void FreeApart(void* p, size_t bytes);

template <class T>
struct ApartAllocator {
    using value_type = T;
    static constexpr size_t kMapped = 1000;

    ApartAllocator() = default;
    template <class U>
    ApartAllocator(const ApartAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(AllocateApart(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreeApart(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const ApartAllocator<U>&) const
    {
        return true;
    }
};

// Whether libplist's nodes are laid out as 2.2 lays them out, and that layout is
// used.
bool LayoutKnown();

// For tests only: makes LayoutKnown false for the whole process from now on (or
// true again where the layout is known), so that every reading makes its nodes
// through libplist's interface, as with a libplist laid out otherwise. No
// environment or setting reaches it.
void SetLayoutIgnoredForTests(bool ignored);

using ApartString = std::basic_string<char, std::char_traits<char>, ApartAllocator<char>>;

// A text or data node holding size bytes from buffer (malloc's; a text's with a
// NUL after them), which it takes: node, made empty of its kind, or a new one
// (nullptr for none). The node keeps the buffer itself where the layout is known,
// else a copy of it, and the buffer is freed.
plist_t Holding(plist_t node, char* buffer, uint64_t size, bool text);

// A key node of size bytes from buffer (as Holding), for Dictionary.
plist_t Key(char* buffer, uint64_t size);

// A dictionary made pair by pair, each key a Key node and none twice, taking every
// node; at most the pairs said when it is opened. Linear in its pairs, no key looked
// up and no table or index of libplist's made. Only where LayoutKnown.
class DictionaryMaker {
public:
    explicit DictionaryMaker(size_t pairs);
    ~DictionaryMaker();
    DictionaryMaker(const DictionaryMaker&) = delete;
    DictionaryMaker& operator=(const DictionaryMaker&) = delete;

    void Add(plist_t key, plist_t value);
    // The dictionary, the caller's.
    plist_t Close();
    // The dictionary being made, still the maker's.
    plist_t Open() const { return m_dict; }

    // The index libplist is given as the pairs are added (a thread keeps one).
    struct Index;

private:
    plist_t m_dict = nullptr;
    Index* m_index = nullptr;
};

// An array node for at most items items, added with plist_array_append_item: where
// libplist keeps an index of them (past 100) and the layout is known, the index is
// made once, as large as the items, rather than grown as they come.
plist_t NewArray(size_t items);

// A date node of seconds since 2001-01-01 00:00:00 GMT, exactly.
plist_t Date(double seconds);

}  // namespace PlistNodes
