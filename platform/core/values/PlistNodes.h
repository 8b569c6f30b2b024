#pragma once
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How our readers make libplist's nodes. libplist 2.2 copies every text and data it is
// given into a buffer of its own, looks a key up before it adds it to a dictionary
// (walking every key there), keeps a date's seconds in 32 bits on their way in, and
// zeroes every block of a node through calloc, which the C library serves past its
// per-thread cache of blocks freed: its interface makes a large tree in more steps,
// and holds more at its peak, than its own readers do. Where libplist's nodes are
// laid out as 2.2 lays them out (asked once, of nodes made through the interface), a
// node is made here in blocks of the same sizes as libplist's own, takes a buffer of
// ours, is attached to its container as libplist attaches one, and a date keeps its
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

// For as long as it stands, the thread's nodes are made for a tree read from a list
// of bytes bytes: blocks taken in the heap's own order for a large one, whose tree
// outgrows the caches, from those the thread freed last for a small one.
class LargeTree {
public:
    static constexpr size_t kBytes = size_t(64) << 10;
    explicit LargeTree(size_t bytes);
    ~LargeTree();
    LargeTree(const LargeTree&) = delete;
    LargeTree& operator=(const LargeTree&) = delete;

private:
    bool m_was;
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

// A key node of size bytes from buffer (as Holding), for DictionaryMaker.
plist_t Key(char* buffer, uint64_t size);

// Nodes of one value each, as libplist's makers make them.
plist_t Boolean(bool value);
plist_t Integer(uint64_t value);  // as plist_new_uint: below 2^63, or a negative one
plist_t Real(double value);
plist_t Uid(uint64_t value);
// A date node of seconds since 2001-01-01 00:00:00 GMT, exactly.
plist_t Date(double seconds);

// An array made item by item, taking every node: where libplist keeps an index of
// the items (past 100) and the layout is known, the index is made once they are all
// in, as large as they are, rather than grown by 128 items at a time as they come.
// Makers on one thread stand inside one another, as the arrays they make do.
class ArrayMaker {
public:
    ArrayMaker();
    ~ArrayMaker();
    ArrayMaker(const ArrayMaker&) = delete;
    ArrayMaker& operator=(const ArrayMaker&) = delete;

    void Append(plist_t item);  // takes item, even where it throws
    plist_t Close();            // the array, the caller's

private:
    bool m_layout;
    plist_t m_array = nullptr;
    size_t m_marksFrom = 0;  // where its marks begin among the thread's
};

// Where a dictionary keeps a key that stands twice: in the last copy's place (as the
// platform reads a binary list), or in the first copy's (as libplist's reader of XML
// sets a key again).
enum class CopyPlace { Last, First };

// A dictionary made pair by pair, each key a Key node, taking every node, in time
// linear in its pairs whatever its keys: no key is looked up in libplist's way, and
// no table or index of libplist's is made. A key that stands twice keeps its last
// copy's value, in the place CopyPlace says, as it comes; where the last copy's
// value is left out, the key is left out. Where the layout is known the pairs are
// attached as they come and a copy's key found through a table of the dictionary's
// own (of the keys' prints, for as long as no print stands twice, where its size is
// known and large; none until it holds eight keys, each looked for among those before
// it, where not); elsewhere the pairs are gathered and made into a dictionary when it
// closes.
class DictionaryMaker {
public:
    // pairs: the most the dictionary holds where that is known (0 where it is not),
    // which sizes its table once.
    explicit DictionaryMaker(size_t pairs = 0, CopyPlace place = CopyPlace::Last);
    ~DictionaryMaker();
    DictionaryMaker(const DictionaryMaker&) = delete;
    DictionaryMaker& operator=(const DictionaryMaker&) = delete;

    // The key of the next pair: size bytes (malloc's, a NUL after them), taken.
    void Key(char* bytes, uint32_t size);
    // The value of the key given last: node (taken, even where this throws), or
    // nullptr for a value left out; note, a number of the caller's for what the
    // value left out (0 for nothing).
    void Value(plist_t node, uint32_t note);
    // The dictionary, the caller's; into kept the notes of the copies kept, each
    // once: those of a copy that a later one replaced are not among them.
    plist_t Close(std::vector<uint32_t>& kept);

    // Its pairs where the layout is not known.
    struct Gathered;
    // The pairs whose value left something out, or was left out.
    struct Marks;

private:
    void Insert(uint64_t hash, plist_t key);
    void Find();
    void FindPrint();
    void FindAmongFew();
    void ToKeys();
    void LayKeys();
    plist_t Earlier() const;
    void Mark(plist_t key, uint32_t note, bool hole);
    bool SameKey(plist_t key, const char* bytes, uint32_t size) const;
    uint64_t Hash(const char* bytes, uint32_t size) const;
    void Rehash(size_t size, bool tagged);

    static constexpr size_t kInline = 16;
    // The keys a dictionary's first keys are looked for among, one by one, before
    // it has a table.
    static constexpr size_t kFew = 8;

    bool m_layout;
    // Every key stands in the dictionary from its first copy on, one whose value is
    // left out beside a stand-in taken out when it closes.
    bool m_firstPlace;
    bool m_keyed = false;         // keys hashed under the secret key: the quick hash crowded the table
    bool m_tagged = true;         // each slot holds 16 bits of its key's hash above its pointer
    bool m_found = false;         // the key given last stands in the dictionary already
    bool m_few = true;            // no table yet: fewer than kFew keys, none among prints
    plist_t m_earlier = nullptr;  // the copy of the key given last found among the few
    plist_t m_dict = nullptr;
    plist_t m_key = nullptr;       // the key given last, until its value comes
    uint64_t m_hash = 0;           // its hash
    size_t m_slot = 0;             // its slot in the table
    uint32_t* m_prints = nullptr;  // a table of the keys' prints, in place of one of keys
    uint64_t* m_slots = m_inline;
    size_t m_size = kInline;  // slots
    size_t m_used = 0;
    uint64_t m_steps = 0;  // slots looked at, to tell a crowded table
    uint64_t m_inline[kInline] = {};
    std::unique_ptr<Marks> m_marks;
    std::unique_ptr<Gathered> m_gathered;
};

}  // namespace PlistNodes
