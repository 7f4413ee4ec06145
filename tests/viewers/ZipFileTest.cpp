// The zip directory reader: entries from the local headers in file order, and archives that are
// cut short, hostile or written by a streaming writer.
#include "ViewerFixture.h"
#include "ZipBytes.h"

#include "platform/Errors.h"
#include "viewers/ZipFile.h"

#include <random>

namespace {

class ZipFileTest : public ViewerTest {
protected:
    // Reads an archive and gives the names found, checking that the events saw the same.
    std::vector<std::string> Read(const QByteArray& Archive) {
        std::vector<std::string> Raised;
        Zip.OnReadFile = [&Raised](const ZipFile& Entry) { Raised.push_back(Entry.Name); };
        Zip.SetFileName(Write("test.zip", Archive));
        std::vector<std::string> Names;
        for (const ZipFile& Entry : Zip.Files())
            Names.push_back(Entry.Name);
        EXPECT_EQ(Raised, Names);
        EXPECT_EQ(Zip.FileCount(), static_cast<int>(Names.size()));
        return Names;
    }

    // Three stored files; the second one large enough to cut into.
    static TZipBytes Three() {
        TZipBytes Bytes;
        Bytes.Add({"a.txt", "hello", DosDate(2003, 1, 17), DosTime(20, 32, 34)});
        Bytes.Add({"b/c.bin", QByteArray(1000, 'x')});
        Bytes.Add({"z.txt", ""});
        return Bytes;
    }

    TZipFile Zip;
};

using Names = std::vector<std::string>;

TEST_F(ZipFileTest, ListsThreeFilesInArchiveOrderWithTheirHeaders) {
    EXPECT_EQ(Read(Three().Archive()), (Names{"a.txt", "b/c.bin", "z.txt"}));
    const ZipFile& First = Zip.Files().at(0);
    EXPECT_EQ(First.VersionNeeded, 20);
    EXPECT_EQ(First.Flags, 0);
    EXPECT_EQ(First.Method, 0);
    EXPECT_EQ(First.Date, DosDate(2003, 1, 17));
    EXPECT_EQ(First.Time, DosTime(20, 32, 34));
    EXPECT_EQ(First.Crc, Crc32("hello"));
    EXPECT_EQ(First.CompressedSize, 5u);
    EXPECT_EQ(First.UncompressedSize, 5u);
    EXPECT_EQ(First.NameLength, 5);
    EXPECT_EQ(First.ExtraLength, 0);
    EXPECT_EQ(Zip.Files().at(1).UncompressedSize, 1000u);
    EXPECT_EQ(Zip.FileName(), Path("test.zip"));
}

TEST_F(ZipFileTest, EmptyArchiveListsNothing) {
    EXPECT_TRUE(Read(TZipBytes().Archive()).empty());
}

TEST_F(ZipFileTest, ReadingAgainReplacesTheEntries) {
    Read(Three().Archive());
    TZipBytes One;
    One.Add({"only.txt", "1"});
    EXPECT_EQ(Read(One.Archive()), Names{"only.txt"});
}

TEST_F(ZipFileTest, TruncatedArchiveListsWhatCameBeforeTheCut) {
    const TZipBytes Bytes = Three();
    const QByteArray Archive = Bytes.Archive();
    const struct {
        const char* Where;
        qsizetype Cut;
        Names Expected;
    } Cases[] = {
        {"inside the first signature", 3, {}},
        {"just before the second header", Bytes.EntryOffset(1), {"a.txt"}},
        {"inside the second header", Bytes.EntryOffset(1) + 20, {"a.txt"}},
        {"inside the second name", Bytes.EntryOffset(1) + 32, {"a.txt"}},
        {"inside the second entry's data", Bytes.EntryOffset(1) + 30 + 7 + 500, {"a.txt"}},
        {"inside the central directory", Bytes.CentralOffset() + 10, {"a.txt", "b/c.bin", "z.txt"}},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(Read(Archive.left(Case.Cut)), Case.Expected) << Case.Where;
}

TEST_F(ZipFileTest, LengthsRunningPastTheEndStopTheReadingWithTheEntriesBefore) {
    const TZipBytes Bytes = Three();
    const qsizetype Second = Bytes.EntryOffset(1);
    const QByteArray Archive = Bytes.Archive();
    const auto DataToEnd = static_cast<uint32_t>(Archive.size() - (Second + 30 + 7));
    const struct {
        const char* Field;
        qsizetype At;
        uint32_t Value;
        bool Wide;
    } Cases[] = {
        {"name length 65535", Second + 26, 0xFFFF, false},
        {"extra length 65535", Second + 28, 0xFFFF, false},
        {"compressed size 0xFFFFFFFF", Second + 18, 0xFFFFFFFF, true},
        {"compressed size one byte past the end", Second + 18, DataToEnd + 1, true},
    };
    for (const auto& Case : Cases) {
        QByteArray Hostile = Archive;
        if (Case.Wide)
            Patch32(Hostile, Case.At, Case.Value);
        else
            Patch16(Hostile, Case.At, static_cast<uint16_t>(Case.Value));
        EXPECT_EQ(Read(Hostile), Names{"a.txt"}) << Case.Field;
    }
    // A compressed size that ends exactly at the end of the file is whole: the entry counts.
    QByteArray Exact = Archive;
    Patch32(Exact, Second + 18, DataToEnd);
    EXPECT_EQ(Read(Exact), (Names{"a.txt", "b/c.bin"}));
}

TEST_F(ZipFileTest, CentralDirectoryIsPassedOverWhole) {
    // A name that begins like a local header: stepping through the directory 4 bytes at a time
    // after its fixed part would take it for another entry.
    std::string Name("PK\x03\x04", 4);
    Name += std::string(26, '\0') + "tail.txt";
    TZipBytes Bytes;
    Bytes.Add({Name, "data"});
    QByteArray Archive = Bytes.Archive();
    // A hostile comment length in the directory entry ends the reading without harm.
    EXPECT_EQ(Read(Archive), Names{Name});
    Patch16(Archive, Bytes.CentralOffset() + 32, 0xFFFF);
    EXPECT_EQ(Read(Archive), Names{Name});
}

TEST_F(ZipFileTest, StreamedEntriesTakeSizesAndPositionFromTheCentralDirectory) {
    // The streamed data holds a local header at a 4-byte step from its start: walking the data
    // would list it as an entry of its own.
    TZipBytes Fake;
    Fake.Add({"fake.txt", "boo"});
    const QByteArray Data = QByteArray("12345678") + Fake.Archive().left(Fake.CentralOffset()) + "tail";
    for (const bool Signature : {true, false}) {
        TZipBytes Bytes;
        TZipEntry Streamed{"streamed.txt", Data};
        Streamed.Streamed = true;
        Streamed.DescriptorSignature = Signature;
        Bytes.Add(Streamed);
        Bytes.Add({"after.txt", "after"});
        EXPECT_EQ(Read(Bytes.Archive()), (Names{"streamed.txt", "after.txt"})) << Signature;
        const ZipFile& Entry = Zip.Files().at(0);
        EXPECT_EQ(Entry.Flags & 0x0008, 0x0008);
        EXPECT_EQ(Entry.CompressedSize, static_cast<uint64_t>(Data.size()));
        EXPECT_EQ(Entry.UncompressedSize, static_cast<uint64_t>(Data.size()));
        EXPECT_EQ(Entry.Crc, Crc32(Data));
    }
}

TEST_F(ZipFileTest, StreamedEntryWithoutCentralDirectoryIsWalkedInFourByteSteps) {
    // Cut before the directory, only the walk is left: it finds the next header at a 4-byte step
    // (12 bytes of data and a 16-byte descriptor).
    TZipBytes Bytes;
    TZipEntry Streamed{"streamed.txt", "twelve bytes"};
    Streamed.Streamed = true;
    Bytes.Add(Streamed);
    Bytes.Add({"after.txt", "after"});
    EXPECT_EQ(Read(Bytes.Archive().left(Bytes.CentralOffset())), (Names{"streamed.txt", "after.txt"}));
    EXPECT_EQ(Zip.Files().at(0).CompressedSize, 0u); // nothing better is known
}

TEST_F(ZipFileTest, LongNamesAreReadWhole) {
    const std::string Long = "dossier/" + std::string(300, 'n') + ".txt";
    TZipBytes Bytes;
    Bytes.Add({Long, "x"});
    Bytes.Add({"next.txt", "y"});
    EXPECT_EQ(Read(Bytes.Archive()), (Names{Long, "next.txt"}));
    EXPECT_EQ(Zip.Files().at(0).NameLength, Long.size());
}

TEST_F(ZipFileTest, Zip64SizesComeFromTheExtraField) {
    TZipBytes Bytes;
    TZipEntry Large{"large.bin", QByteArray(70, 'z')};
    Large.Zip64 = true;
    Bytes.Add(Large);
    Bytes.Add({"next.txt", "y"});
    EXPECT_EQ(Read(Bytes.Archive()), (Names{"large.bin", "next.txt"}));
    EXPECT_EQ(Zip.Files().at(0).CompressedSize, 70u);
    EXPECT_EQ(Zip.Files().at(0).UncompressedSize, 70u);
}

TEST_F(ZipFileTest, DamagedArchivesNeverFailTheReading) {
    // Bytes of a streamed archive changed at random places (a fixed series): whatever they hold,
    // the reading ends quietly with entries that lie within the file.
    TZipBytes Bytes;
    Bytes.Add({"one.txt", "first entry"});
    TZipEntry Streamed{"two.txt", QByteArray(40, 's')};
    Streamed.Streamed = true;
    Bytes.Add(Streamed);
    Bytes.Add({"three.txt", "third"});
    const QByteArray Archive = Bytes.Archive();
    std::mt19937 Random(5);
    for (int Round = 0; Round < 300; ++Round) {
        QByteArray Damaged = Archive;
        for (int Change = 0; Change < 4; ++Change)
            Damaged[static_cast<qsizetype>(Random() % Damaged.size())] = static_cast<char>(Random() % 256);
        if (Round % 3 == 0) Damaged.truncate(static_cast<qsizetype>(Random() % Damaged.size()));
        ASSERT_NO_THROW(Zip.SetFileName(Write("damaged.zip", Damaged))) << Round;
        for (const ZipFile& Entry : Zip.Files()) {
            EXPECT_EQ(Entry.Name.size(), Entry.NameLength);
            EXPECT_LE(Entry.CompressedSize, static_cast<uint64_t>(Damaged.size()));
        }
    }
}

TEST_F(ZipFileTest, ArchiveThatCannotBeOpenedRaisesTheFileErrorAndKeepsTheName) {
    Read(Three().Archive());
    const QString Before = Zip.FileName();
    try {
        Zip.SetFileName(Path("missing.zip"));
        FAIL() << "no error";
    } catch (const EInOutError& E) {
        EXPECT_EQ(E.Message(), "Fichier introuvable");
    }
    EXPECT_EQ(Zip.FileName(), Before);
    EXPECT_EQ(Zip.FileCount(), 0);
    EXPECT_THROW(Zip.SetFileName(Dir.path()), EInOutError);
}

} // namespace
