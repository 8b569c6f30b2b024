// XML property lists, through both entry points; and our reader against libplist's
// own, whose structure it must read the same: the same documents taken, the same
// kinds, counts, keys and strings. Other values are not compared: our reader reads
// them as the form has them where libplist does not ("010" is 10, not 8; references
// are decoded in every element). Compared only for documents of UTF-8 that lose no
// value, as libplist reads every document as UTF-8 and never leaves a value out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/PlistFuzzer.h"
#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistXmlReader.h"

namespace {

bool SameStructure(plist_t a, plist_t b, int depth)
{
    if (depth > PlistGuard::MaxDepth + 1) return true;
    const plist_type type = plist_get_node_type(a);
    const plist_type other = plist_get_node_type(b);
    const auto text = [](plist_type t) { return t == PLIST_STRING || t == PLIST_KEY; };
    if (text(type) != text(other)) return false;
    if (!text(type) && type != other) return false;
    if (text(type)) {
        uint64_t la = 0, lb = 0;
        const char* sa = plist_get_string_ptr(a, &la);
        const char* sb = plist_get_string_ptr(b, &lb);
        if (!sa || !sb) return (sa == nullptr) == (sb == nullptr);
        return la == lb && std::memcmp(sa, sb, size_t(la)) == 0;
    }
    if (type == PLIST_ARRAY) {
        if (plist_array_get_size(a) != plist_array_get_size(b)) return false;
        bool same = true;
        uint32_t i = 0;
        PlistGuard::ForEachNodeItem(a, [&](plist_t item) {
            same = SameStructure(item, plist_array_get_item(b, i++), depth + 1);
            return same;
        });
        return same;
    }
    if (type == PLIST_DICT) {
        if (plist_dict_get_size(a) != plist_dict_get_size(b)) return false;
        bool same = true;
        PlistGuard::ForEachNodePair(a, [&](const char* key, plist_t value) {
            const plist_t there = plist_dict_get_item(b, key);
            same = there && SameStructure(value, there, depth + 1);
            return same;
        });
        return same;
    }
    return true;
}

// Only documents the guard takes: libplist may crash on others.
void CompareReaders(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE")) return;
    const qsizetype declarationEnd = bytes.startsWith("<?xml") ? bytes.indexOf("?>") : -1;
    if (declarationEnd > 0 && bytes.left(declarationEnd).contains("encoding") &&
        !bytes.left(declarationEnd).toUpper().contains("UTF-8"))
        return;
    PlistGuard::ReadNotes notes;
    plist_t guarded = PlistGuard::Parse(bytes.constData(), size_t(bytes.size()), false, &notes);
    if (!guarded) return;
    plist_free(guarded);
    if (notes.dropped != 0) return;
    plist_t theirs = nullptr;
    plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &theirs);
    plist_t ours = PlistXmlReader::Read(bytes.constData(), size_t(bytes.size()));
    const bool same = (ours == nullptr) == (theirs == nullptr) && (!ours || SameStructure(ours, theirs, 0));
    if (ours) plist_free(ours);
    if (theirs) plist_free(theirs);
    if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ExerciseParsedPlist(CFObject::FromXML(bytes));
    if (!bytes.startsWith("bplist")) {
        ExerciseParsedPlist(CFObject::FromData(bytes));
        CompareReaders(bytes);
    }
    return 0;
}
