// Private folders and files: created 0700 and 0600 whatever the umask,
// an existing folder tightened (or left as it is when it may be a person's),
// never a link followed, leftovers removed, what is set aside kept.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "common/DiagnosticLines.h"
#include "kit/KeptCopy.h"
#include "kit/PrivateFiles.h"

namespace {

namespace fs = std::filesystem;

// Reads the entry's own mode without following a link, so a link never shows its target's
// permissions. Masking with all keeps only the nine read, write and execute bits, dropping set-id
// and sticky bits.
fs::perms privateFilesMode(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; }

TEST(PrivateFiles, FoldersAreOwnerOnlyAndFilesOwnerReadWrite) {
    kittest::TempFolder root;
    const mode_t old = ::umask(0);  // the widest umask a person may have
    std::error_code ec;
    const auto folder = root.path() / "a" / "b";
    // Both missing levels, a and b, are made here; only b is checked below, and it must be 0700
    // even with umask 0.
    ASSERT_TRUE(kit::makePrivateFolder(folder, ec)) << ec.message();
    ASSERT_TRUE(kit::writePrivateFile(folder / "f", "secret", ec)) << ec.message();
    ::umask(old);
    EXPECT_EQ(privateFilesMode(folder), fs::perms::owner_all);
    EXPECT_EQ(privateFilesMode(folder / "f"), fs::perms::owner_read | fs::perms::owner_write);
    // A private file is written first under the file's name with .tmp added; that temporary must
    // not remain once the write succeeds.
    EXPECT_FALSE(fs::exists(folder / "f.tmp"));

    // An existing folder open to everyone is tightened; a temporary that an
    // earlier run left readable is not written through but made anew.
    fs::permissions(folder, fs::perms::all);
    // g.tmp stands where writing g puts its temporary, as an earlier run could have left it.
    kittest::writeFile(folder / "g.tmp", "old");
    // Opening g.tmp to everyone makes it one that must not be written into, since its mode would
    // carry over to g.
    fs::permissions(folder / "g.tmp", fs::perms::all);
    ASSERT_TRUE(kit::makePrivateFolder(folder, ec));
    EXPECT_EQ(privateFilesMode(folder), fs::perms::owner_all);
    ASSERT_TRUE(kit::writePrivateFile(folder / "g", "new", ec));
    EXPECT_EQ(privateFilesMode(folder / "g"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(kittest::readFile(folder / "g"), "new");

    // The count is what was removed: f and g, since the temporary for g no longer stands after its
    // write.
    EXPECT_EQ(kit::removeFolderContents(folder), 2u);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(PrivateFiles, ALinkOrAFileIsNoPrivateFolderAndLinksAreNotWrittenThrough) {
    kittest::TempFolder root;
    std::error_code ec;
    const auto target = root.path() / "elsewhere";
    fs::create_directories(target);
    fs::permissions(target, fs::perms::all);
    fs::create_directory_symlink(target, root.path() / "link");
    // The link's target is a real folder, yet the link itself is refused.
    EXPECT_FALSE(kit::makePrivateFolder(root.path() / "link", ec));
    EXPECT_EQ(privateFilesMode(target), fs::perms::all);  // not changed through the link
    kittest::writeFile(root.path() / "file", "x");
    // A regular file at the path is refused too, not replaced by a folder.
    EXPECT_FALSE(kit::makePrivateFolder(root.path() / "file", ec));

    // A link where the temporary goes is removed, not followed.
    fs::create_symlink(target / "victim", root.path() / "p.tmp");
    // p.tmp is a link pointing into elsewhere; the write must drop that link and make its own
    // temporary, so no victim file appears at the target.
    ASSERT_TRUE(kit::writePrivateFile(root.path() / "p", "data", ec)) << ec.message();
    EXPECT_FALSE(fs::exists(target / "victim"));
    EXPECT_EQ(kittest::readFile(root.path() / "p"), "data");
}

TEST(PrivateFiles, AFolderAnotherUserOwnsIsRefused) {
    // Giving the folder to another owner needs chown, which only root may do.
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give a folder away";
    kittest::TempFolder root;
    const auto folder = root.path() / "theirs";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    std::error_code ec;
    EXPECT_FALSE(kit::makePrivateFolder(folder, ec));
    // Even root, which could change the folder's mode, gets a refusal with permission_denied
    // instead.
    EXPECT_EQ(ec, std::errc::permission_denied);
}

// Something outside our folders that a link points to: it must stay whole.
struct PrivateFilesOutside {
    // Builds outside with keep.txt and inner/deep.txt, then opens outside to everyone, so a write
    // or tightening done through a link shows in whole().
    explicit PrivateFilesOutside(const fs::path& root) : folder(root / "outside") {
        fs::create_directories(folder / "inner");
        kittest::writeFile(folder / "keep.txt", "theirs");
        kittest::writeFile(folder / "inner" / "deep.txt", "theirs too");
        fs::permissions(folder, fs::perms::all);
    }
    // True only while both files hold their text, the folder's mode is still 0777, and no entry
    // named new was made there. Tests call it after every step that could reach through a link.
    bool whole() const {
        return kittest::readFile(folder / "keep.txt") == "theirs" &&
               kittest::readFile(folder / "inner" / "deep.txt") == "theirs too" &&
               privateFilesMode(folder) == fs::perms::all && !fs::exists(folder / "new");
    }
    // The folder that the tests' links point at, directly or through keep.txt inside it.
    fs::path folder;
};

TEST(PrivateFolder, ALinkWhereAFolderOfOursShouldBeIsRefusedAndLeftAlone) {
    kittest::TempFolder root;
    PrivateFilesOutside outside(root.path());
    std::error_code ec;
    // At the folder itself, and at a folder inside one of ours.
    fs::create_directory_symlink(outside.folder, root.path() / "spool");
    // root/spool is a link to outside; opening it must fail without changing anything there.
    EXPECT_FALSE(kit::PrivateFolder::open(root.path() / "spool", ec));
    EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
    // A real folder, made because ours does not exist yet; the returned object converts to true on
    // success.
    auto ours = kit::PrivateFolder::open(root.path() / "ours", ec);
    ASSERT_TRUE(ours) << ec.message();
    fs::create_directory_symlink(outside.folder, root.path() / "ours" / "outgoing");
    // folder() refuses an entry inside ours that is a link, with the same error as at the top.
    EXPECT_FALSE(ours.folder("outgoing", ec));
    EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
    // The refused link is left where it was, neither removed nor replaced.
    EXPECT_TRUE(fs::is_symlink(root.path() / "ours" / "outgoing"));
    // Names are one component: no way out of the folder.
    EXPECT_FALSE(ours.folder("..", ec));
    // writeFile takes one name too, so ../new is refused and nothing named new appears in outside.
    EXPECT_FALSE(ours.writeFile("../new", "x", ec));
    EXPECT_TRUE(outside.whole());
}

TEST(PrivateFolder, FromItsTopAnythingButAFolderOfOursIsRefusedAndLeftAsItIs) {
    // Our folder "ours" in the person's Library/Caches, and Updates/part
    // below it; something else stands at one of the three names.
    enum class Thing { link, file, pipe };
    // One arrangement: the kind of thing placed at a path under Caches, and the error both opens
    // must give for it.
    struct Case {
        const char* name;
        const char* at;  // relative to Caches
        Thing thing;
        std::errc error;
    };
    // A link at any of the three levels gives too_many_symbolic_link_levels; a file or pipe at the
    // top or at Updates gives not_a_directory.
    const Case cases[] = {
        {"a link at the top", "ours", Thing::link, std::errc::too_many_symbolic_link_levels},
        {"a file at the top", "ours", Thing::file, std::errc::not_a_directory},
        {"a pipe at the top", "ours", Thing::pipe, std::errc::not_a_directory},
        {"a link below", "ours/Updates", Thing::link, std::errc::too_many_symbolic_link_levels},
        {"a file below", "ours/Updates", Thing::file, std::errc::not_a_directory},
        {"a pipe below", "ours/Updates", Thing::pipe, std::errc::not_a_directory},
        {"a link two below", "ours/Updates/part", Thing::link, std::errc::too_many_symbolic_link_levels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case, so what one case leaves cannot change the next.
        kittest::TempFolder root;
        PrivateFilesOutside outside(root.path());
        const auto caches = root.path() / "home" / "Library" / "Caches";
        // top is the folder to open, and Updates/part the folders that lie below it.
        const kit::PrivatePlace place{caches / "ours", "Updates/part"};
        const auto at = caches / c.at;
        // Only the parents are made; the case's own name is then filled with the link, file or
        // pipe.
        fs::create_directories(at.parent_path());
        if (c.thing == Thing::link) fs::create_directory_symlink(outside.folder, at);
        if (c.thing == Thing::file) kittest::writeFile(at, "theirs");
        if (c.thing == Thing::pipe) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }
        // A known mode to compare afterwards; a link's own mode is not set.
        if (c.thing != Thing::link) fs::permissions(at, fs::perms(0644));
        // Whether the wrong thing stands at the top itself decides the diagnostic line expected at
        // the end.
        const bool atTop = place.top == at;

        // Gathers the diagnostic lines written while it lives; taken() returns them.
        testsupport::DiagnosticLines lines;
        // With and without the making of missing folders, the result must be the same refusal.
        for (const bool create : {true, false}) {
            std::error_code ec;
            EXPECT_FALSE(kit::PrivateFolder::open(place, ec, create));
            EXPECT_EQ(ec, c.error) << ec.message();
        }
        // Left as it was, and nothing behind a link touched.
        EXPECT_EQ(fs::symlink_status(at).type(), c.thing == Thing::link   ? fs::file_type::symlink
                                                 : c.thing == Thing::file ? fs::file_type::regular
                                                                          : fs::file_type::fifo);
        // Still 0644, so the entry was not tightened.
        if (c.thing != Thing::link) { EXPECT_EQ(privateFilesMode(at), fs::perms(0644)); }
        if (c.thing == Thing::file) { EXPECT_EQ(kittest::readFile(at), "theirs"); }
        EXPECT_TRUE(outside.whole());
        // A refused top is named once however often it is reached for; below
        // it, the caller names what it refused.
        const auto reason = c.thing == Thing::link ? "a symbolic link, not a folder of ours" : "not a folder";
        // For a file at the top, the one line expected reads The folder …/Caches/ours is refused
        // (not a folder), followed by the fixed rest.
        EXPECT_EQ(lines.taken(), atTop ? std::vector<std::string>{"The folder " + at.string() + " is refused (" + reason +
                                                                   "); it is left as it is and nothing in it is read "
                                                                   "or changed"}
                                       : std::vector<std::string>{});
    }
}

TEST(PrivateFolder, ThePersonsFoldersAboveTheTopAreFollowedWhenTheyAreLinks) {
    // Library on another disk, and Caches a link inside it.
    kittest::TempFolder root;
    const auto disk = root.path() / "disk";
    fs::create_directories(disk / "Library" / "CachesElsewhere");
    // Library's 0755 is checked at the end to show that a person's folder above the top is not
    // tightened.
    fs::permissions(disk / "Library", fs::perms(0755));
    fs::create_directories(root.path() / "home");
    // home/Library is a link to disk/Library, and Caches inside it is a link to CachesElsewhere:
    // two links above the top.
    fs::create_directory_symlink(disk / "Library", root.path() / "home" / "Library");
    fs::create_directory_symlink(disk / "Library" / "CachesElsewhere", disk / "Library" / "Caches");
    const kit::PrivatePlace place{root.path() / "home" / "Library" / "Caches" / "ours", "Updates"};
    testsupport::DiagnosticLines lines;
    std::error_code ec;
    // The links above the top are followed, so ours and Updates are made inside CachesElsewhere.
    auto folder = kit::PrivateFolder::open(place, ec);
    ASSERT_TRUE(folder) << ec.message();
    ASSERT_TRUE(folder.writeFile("download", "bytes", ec));
    EXPECT_EQ(kittest::readFile(disk / "Library" / "CachesElsewhere" / "ours" / "Updates" / "download"), "bytes");
    // The top itself, made here, is 0700.
    EXPECT_EQ(privateFilesMode(disk / "Library" / "CachesElsewhere" / "ours"), fs::perms::owner_all);
    EXPECT_EQ(privateFilesMode(disk / "Library"), fs::perms(0755));  // the person's, as it was
    EXPECT_TRUE(fs::is_symlink(root.path() / "home" / "Library"));
    // Missing folders below the top are not made when not asked for.
    EXPECT_FALSE(kit::PrivateFolder::open(kit::PrivatePlace{place.top, "Other/Deeper"}, ec, false));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
    // Following links above the top and failing on a missing folder below write no diagnostic.
    EXPECT_EQ(lines.taken(), std::vector<std::string>{});
}

TEST(PrivateFolder, NothingIsWrittenReadOrRemovedThroughALinkInside) {
    kittest::TempFolder root;
    PrivateFilesOutside outside(root.path());
    std::error_code ec;
    auto ours = kit::PrivateFolder::open(root.path() / "ours", ec);
    ASSERT_TRUE(ours);
    // outbox.jsonl is a link to keep.txt outside; appending or reading through it would change or
    // expose that file.
    fs::create_symlink(outside.folder / "keep.txt", root.path() / "ours" / "outbox.jsonl");
    fs::create_directory_symlink(outside.folder, root.path() / "ours" / "upload");
    ASSERT_TRUE(ours.folder("real", ec));
    kittest::writeFile(root.path() / "ours" / "real" / "part-0", "ours");
    // A link inside a folder of ours, so removing that folder must not follow it.
    fs::create_directory_symlink(outside.folder, root.path() / "ours" / "real" / "link");

    EXPECT_FALSE(ours.appendFile("outbox.jsonl", "{}\n", ec));
    // The result converts to false on failure and carries the reason in error.
    EXPECT_FALSE(ours.readFile("outbox.jsonl", 1024));
    EXPECT_EQ(ours.readFile("outbox.jsonl", 1024).error, "a symbolic link, not a regular file");
    // exists() reports the kind of entry through the pointer, here the link itself rather than the
    // folder it names.
    kit::PrivateFolder::Kind kind{};
    EXPECT_TRUE(ours.exists("upload", &kind));
    EXPECT_EQ(kind, kit::PrivateFolder::Kind::link);

    // Removing a folder of ours removes the link in it, not what it points to.
    EXPECT_TRUE(ours.remove("real", ec)) << ec.message();
    EXPECT_FALSE(fs::exists(root.path() / "ours" / "real"));
    // upload is a link; remove() deletes the link, not the folder it names.
    EXPECT_TRUE(ours.remove("upload", ec));
    EXPECT_TRUE(outside.whole());
    // Only outbox.jsonl is left in ours, so one entry is removed.
    EXPECT_EQ(ours.removeContents(), 1u);  // the outbox link
    EXPECT_TRUE(outside.whole());

    // The path forms hold to the same: a linked folder is not emptied.
    fs::create_directory_symlink(outside.folder, root.path() / "temporary");
    // removeFolderContents called on a path that is a link removes nothing and returns 0.
    EXPECT_EQ(kit::removeFolderContents(root.path() / "temporary"), 0u);
    EXPECT_TRUE(outside.whole());
}

TEST(PrivateFolder, ACleanUpRemovesOnlyARegularFileOrAnEmptyFolder) {
    // What stands at the name, and what each of the two removals does with
    // it: gone, or left as it is with the error given.
    enum class Thing { nothing, file, emptyFolder, fullFolder, linkToFile, linkToFolder, pipe };
    struct Case {
        const char* name;
        Thing thing;
        std::errc fileError;    // removeFile; {} when it succeeds
        std::errc folderError;  // removeEmptyFolder; {} when it succeeds
    };
    // The default errc marks success in the table and is compared with the expected error below.
    const std::errc ok{};
    // For example, a link to a file gives too_many_symbolic_link_levels from removeFile, and
    // not_a_directory from removeEmptyFolder because a link is no folder.
    const Case cases[] = {
        {"nothing there", Thing::nothing, ok, ok},
        {"a regular file", Thing::file, ok, std::errc::not_a_directory},
        {"an empty folder", Thing::emptyFolder, std::errc::is_a_directory, ok},
        {"a folder holding a file", Thing::fullFolder, std::errc::is_a_directory, std::errc::directory_not_empty},
        {"a link to a file", Thing::linkToFile, std::errc::too_many_symbolic_link_levels, std::errc::not_a_directory},
        {"a link to a folder", Thing::linkToFolder, std::errc::too_many_symbolic_link_levels,
         std::errc::not_a_directory},
        {"a pipe", Thing::pipe, std::errc::invalid_argument, std::errc::not_a_directory},
    };
    for (const auto& c : cases) {
        // Every case runs through both removals, each in a fresh root.
        for (const bool asFile : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (asFile ? ", removeFile" : ", removeEmptyFolder"));
            kittest::TempFolder root;
            PrivateFilesOutside outside(root.path());
            std::error_code ec;
            auto ours = kit::PrivateFolder::open(root.path() / "ours", ec);
            ASSERT_TRUE(ours) << ec.message();
            const auto at = root.path() / "ours" / "entry";
            switch (c.thing) {
            case Thing::nothing: break;
            case Thing::file: kittest::writeFile(at, "bytes"); break;
            case Thing::emptyFolder: fs::create_directory(at); break;
            // Writing notes.txt makes entry as a folder holding it.
            case Thing::fullFolder: kittest::writeFile(at / "notes.txt", "a person's"); break;
            case Thing::linkToFile: fs::create_symlink(outside.folder / "keep.txt", at); break;
            case Thing::linkToFolder: fs::create_directory_symlink(outside.folder, at); break;
            case Thing::pipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
            }
            // The entry's own type, taken without following links, so a failed removal can be
            // shown to have left it as it was.
            const auto before = fs::symlink_status(at).type();
            const std::errc expected = asFile ? c.fileError : c.folderError;
            // With nothing at the name, both removals succeed.
            const bool removed = asFile ? ours.removeFile("entry", ec) : ours.removeEmptyFolder("entry", ec);
            EXPECT_EQ(removed, expected == ok);
            if (expected == ok) {
                EXPECT_FALSE(ec) << ec.message();
                // symlink_status is used so that a dangling link would still count as present.
                EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
            } else {
                EXPECT_EQ(ec, expected) << ec.message();
                EXPECT_EQ(fs::symlink_status(at).type(), before);
            }
            // A folder with a file in it keeps that file after both refusals.
            if (c.thing == Thing::fullFolder) { EXPECT_EQ(kittest::readFile(at / "notes.txt"), "a person's"); }
            EXPECT_TRUE(outside.whole());
        }
    }
    // A name is one component: nothing outside the folder is reached.
    kittest::TempFolder root;
    PrivateFilesOutside outside(root.path());
    std::error_code ec;
    auto ours = kit::PrivateFolder::open(root.path() / "ours", ec);
    ASSERT_TRUE(ours);
    // A name with a slash is rejected with invalid_argument.
    EXPECT_FALSE(ours.removeFile("../outside/keep.txt", ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_FALSE(ours.removeEmptyFolder("..", ec));
    EXPECT_EQ(ec, std::errc::invalid_argument);
    EXPECT_TRUE(outside.whole());
}

TEST(PrivateFolder, AFolderThereAlreadyIsTightenedOrLeftAsItIsAsAskedAndOneMadeIsOursAlone) {
    using Existing = kit::PrivateFolder::Existing;
    struct Case {
        const char* name;
        int before;  // the folder's mode before; -1: nothing there
        Existing existing;
        fs::perms after;
    };
    // leave keeps an existing folder's mode, even 0755 or 0750, while tighten sets 0700; a folder
    // made anew is 0700 with either.
    const Case cases[] = {
        {"ours, open to others: tightened", 0755, Existing::tighten, fs::perms::owner_all},
        {"maybe a person's: left open to others", 0755, Existing::leave, fs::perms(0755)},
        {"maybe a person's: left readable by the group", 0750, Existing::leave, fs::perms(0750)},
        {"maybe a person's, ours alone already: as it was", 0700, Existing::leave, fs::perms::owner_all},
        {"made anew as ours", -1, Existing::tighten, fs::perms::owner_all},
        {"made anew where a person's could have been", -1, Existing::leave, fs::perms::owner_all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kittest::TempFolder root;
        std::error_code ec;
        auto ours = kit::PrivateFolder::open(root.path() / "ours", ec);
        ASSERT_TRUE(ours) << ec.message();
        const auto at = root.path() / "ours" / "crash-1-10";
        if (c.before >= 0) {
            fs::create_directory(at);
            fs::permissions(at, fs::perms(c.before));
        }
        const mode_t old = ::umask(0);  // the widest umask a person may have
        // The second call, with create false, finds the folder the first one left and must report
        // the same mode.
        for (const bool create : {true, false}) {
            auto folder = ours.folder("crash-1-10", ec, create, c.existing);
            EXPECT_TRUE(folder) << ec.message();
            EXPECT_EQ(privateFilesMode(at), c.after);
        }
        ::umask(old);
    }
}

TEST(PrivateFolder, WhatIsSetAsideNeverReplacesWhatWasSetAsideBefore) {
    kittest::TempFolder root;
    PrivateFilesOutside outside(root.path());
    std::error_code ec;
    auto ours = kit::PrivateFolder::open(root.path() / "ours", ec);
    ASSERT_TRUE(ours) << ec.message();
    // The path of a name directly inside ours.
    const auto at = [&](const char* name) { return root.path() / "ours" / name; };
    std::string why;
    // Three in turn under one name: a file, a folder, a pipe.
    kittest::writeFile(at("outbox"), "the first");
    // The first copy takes the suffix alone; later ones add .2, .3 and so on while earlier names
    // are taken.
    EXPECT_EQ(ours.moveAside("outbox", ".bad", why), "outbox.bad") << why;
    // outbox is made anew here, as a folder holding inside, after the first was moved away.
    kittest::writeFile(at("outbox") / "inside", "the second");
    EXPECT_EQ(ours.moveAside("outbox", ".bad", why), "outbox.bad.2") << why;
    ASSERT_EQ(::mkfifo(at("outbox").c_str(), 0600), 0);
    EXPECT_EQ(ours.moveAside("outbox", ".bad", why), "outbox.bad.3") << why;
    EXPECT_EQ(kittest::readFile(at("outbox.bad")), "the first");
    EXPECT_EQ(kittest::readFile(at("outbox.bad.2") / "inside"), "the second");
    EXPECT_EQ(fs::symlink_status(at("outbox.bad.3")).type(), fs::file_type::fifo);
    // After three moves nothing stands at outbox.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("outbox"))));

    // A link at a kept name counts as taken: neither it nor what it points
    // to is replaced.
    kittest::writeFile(at("events"), "ours");
    // events.bad is taken by a link, so the move skips to events.bad.2.
    fs::create_symlink(outside.folder / "keep.txt", at("events.bad"));
    EXPECT_EQ(ours.moveAside("events", ".bad", why), "events.bad.2") << why;
    EXPECT_TRUE(fs::is_symlink(at("events.bad")));
    EXPECT_EQ(kittest::readFile(at("events.bad.2")), "ours");
    EXPECT_TRUE(outside.whole());

    // Nothing at the name, or a name that is no single component: nothing
    // moves, and the reason is given.
    EXPECT_EQ(ours.moveAside("missing", ".bad", why), std::nullopt);
    // why holds the system's message for the missing entry.
    EXPECT_EQ(why, std::make_error_code(std::errc::no_such_file_or_directory).message());
    // A path, .. and the empty name are each refused, with some reason given.
    for (const char* name : {"../outside/keep.txt", "..", ""}) {
        EXPECT_EQ(ours.moveAside(name, ".bad", why), std::nullopt) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    // A suffix holding slashes would carry the new name out of ours, so it is refused and
    // events.bad.2 stays.
    EXPECT_EQ(ours.moveAside("events.bad.2", "/../../x", why), std::nullopt);
    EXPECT_TRUE(fs::exists(at("events.bad.2")));
    EXPECT_TRUE(outside.whole());
}

// The names moveAside gives are known again as kept copies; others are not.
TEST(KeptCopy, ItsNamesAreKnownAgain) {
    // A kept name is a nonempty base, then the suffix, then optionally a dot and digits; a bare
    // suffix, a trailing dot or stray letters do not count.
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"outbox.bad", true},   {"outbox.bad.2", true}, {"outbox.bad.10", true}, {".bad", false},
        {".bad.2", false},      {"outbox", false},      {"outbox.2", false},     {"outbox.badly", false},
        {"outbox.bad.", false}, {"outbox.bad.2x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::isKeptCopyName(c.name, ".bad"), c.kept) << c.name;
}

// A copy's number is read back as keptCopyPath writes it, for the file it
// is a copy of only.
TEST(KeptCopy, ItsNumberIsReadFromItsName) {
    // Numbers run from 1, for the bare suffix, up to 10000; .1, a leading zero, 10001 and larger
    // values tried, or another base, give none.
    const struct {
        const char* name;
        std::optional<int> number;
    } cases[] = {
        {"outbox.bad", 1},          {"outbox.bad.2", 2},          {"outbox.bad.10", 10},
        {"outbox.bad.10000", 10000}, {"outbox.bad.10001", {}},     {"outbox.bad.1", {}},
        {"outbox.bad.02", {}},      {"outbox.bad.", {}},          {"outbox.bad.2x", {}},
        {"outbox", {}},             {"outbox2.bad", {}},          {"inbox.bad", {}},
        {"outbox.badly", {}},       {"outbox.bad.99999999999", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::keptCopyNumber(c.name, "outbox", ".bad"), c.number) << c.name;
    // keptCopyPath makes the name for a number and keptCopyNumber reads it back: 1 gives
    // outbox.bad, 2 gives outbox.bad.2.
    for (int number : {1, 2, 37}) {
        const auto path = kit::keptCopyPath("outbox", ".bad", number).string();
        EXPECT_EQ(kit::keptCopyNumber(path, "outbox", ".bad"), number) << path;
    }
}

TEST(PrivateFolder, AFailedWriteLeavesTheEarlierFileWhole) {
    kittest::TempFolder root;
    std::error_code ec;
    auto ours = kit::PrivateFolder::open(root.path() / "ours", ec);
    ASSERT_TRUE(ours);
    ASSERT_TRUE(ours.writeFile("settings", "old and whole", ec));
    ASSERT_TRUE(ours.appendFile("outbox", "line 1\n", ec));
    // From here every private write fails as if the disk were full: the hook returns ENOSPC for
    // any path.
    kit::setPrivateWriteFailure([](const fs::path&) { return ENOSPC; });
    // Clears the hook when the test ends, even if an assertion returns early.
    struct Reset {
        ~Reset() { kit::setPrivateWriteFailure({}); }
    } reset;

    EXPECT_FALSE(ours.writeFile("settings", "new", ec));
    EXPECT_EQ(ec, std::errc::no_space_on_device);
    EXPECT_FALSE(ours.appendFile("outbox", "line 2\n", ec));
    EXPECT_EQ(ec, std::errc::no_space_on_device);
    // The path form fails the same way, and no profile is made.
    EXPECT_FALSE(kit::writePrivateFile(root.path() / "ours" / "profile", "p", ec));
    EXPECT_EQ(kittest::readFile(root.path() / "ours" / "settings"), "old and whole");
    EXPECT_EQ(kittest::readFile(root.path() / "ours" / "outbox"), "line 1\n");
    EXPECT_FALSE(fs::exists(root.path() / "ours" / "profile"));
    // No temporary is left behind.
    std::vector<std::string> names;
    // entries() lists what is in ours: only the two files written before the failure.
    for (const auto& e : ours.entries()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"outbox", "settings"}));

    // Room again: the next write goes through.
    kit::setPrivateWriteFailure({});
    EXPECT_TRUE(ours.writeFile("settings", "new", ec));
    // readFile's bytes hold what the successful write put there.
    EXPECT_EQ(ours.readFile("settings", 100).bytes, "new");
}

}  // namespace
