// Binary property lists: the outside reader every Info.plist, preference file and
// command file goes through. Lists that libplist reads as they stand are read by
// libplist, the others by our own reader; on every list the guard takes, ours must
// give what the guard gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "fuzz/PlistFuzzer.h"
#include "platform/core/values/PlistBinaryReader.h"
#include "platform/core/values/PlistGuard.h"

namespace {

void CompareReaders(const QByteArray& bytes)
{
    PlistGuard::ReadNotes notes;
    plist_t guarded = PlistGuard::Parse(bytes.constData(), size_t(bytes.size()), true, &notes);
    if (!guarded) return;  // only lists that passed the guard's checks reach a reader
    const std::string expected = PlistGuard::Xml(guarded);
    plist_free(guarded);
    PlistGuard::ReadNotes ownNotes;
    const std::optional<PlistWriter::Item> tree =
        PlistBinaryReader::Read(std::string_view(bytes.constData(), size_t(bytes.size())), &ownNotes);
    if (!tree || ownNotes.dropped != notes.dropped) std::abort();
    plist_t ours = PlistGuard::Build(*tree);
    if (!ours) std::abort();
    const bool same = PlistGuard::Xml(ours) == expected;
    plist_free(ours);
    if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Steer every input to the binary reader: the XML one has a target of its own.
    QByteArray bytes("bplist00");
    bytes.append(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size >= 8 && QByteArray(reinterpret_cast<const char*>(data), 8) == "bplist00")
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    ExerciseParsedPlist(CFObject::FromData(bytes));
    CompareReaders(bytes);
    return 0;
}
