// XML property lists, through both entry points; and our reader of documents with
// large dictionaries against libplist's own reader, which it must read the same as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/PlistFuzzer.h"
#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistXmlReader.h"

namespace {

// Only documents the guard takes: libplist may crash on others.
void CompareReaders(const QByteArray& bytes)
{
    plist_t guarded = PlistGuard::Parse(bytes.constData(), size_t(bytes.size()), false);
    if (!guarded) return;
    plist_free(guarded);
    plist_t theirs = nullptr;
    plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &theirs);
    plist_t ours = PlistXmlReader::Read(bytes.constData(), size_t(bytes.size()));
    const bool same =
        (ours == nullptr) == (theirs == nullptr) && (!ours || PlistGuard::Xml(ours) == PlistGuard::Xml(theirs));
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
