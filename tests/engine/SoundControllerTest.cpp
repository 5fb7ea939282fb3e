// The rules' sounds: players made ahead from the stored rules, played by the
// tuck and the restore, and what names no file.

#include "engine/EngineFixture.h"
#include "engine/SoundController.h"
#include "engine/SoundFiles.h"

namespace enginetest {
namespace {

using tuckaway::SoundController;
using TA = tuckaway::ActionRuleItem::TargetedAction;
using tuckaway::PathInfo;
namespace fs = std::filesystem;

class SoundControllerTest : public EngineFixture {
protected:
    // Returns a copy of the simulated desktop's list of played file paths, taken while its lock is
    // held.
    std::vector<std::string> played() {
        auto l = desktop->lock();
        return desktop->recorded().played;
    }
    // The absolute path string of a file in the user's sound folder, in the form played() records.
    std::string userFile(const std::string& name) { return (userSounds() / name).string(); }
    // The players made for one targeted action (the other default rules
    // name the bundled sounds, which have files too).
    static std::vector<SoundController::PlayerEntry> playersFor(TA action) {
        std::vector<SoundController::PlayerEntry> out;
        // Keeps only the players whose targetedAction equals the given action's integer value.
        for (const auto& p : *SoundController::shared().avPlayers())
            if (p.targetedAction == static_cast<std::int64_t>(action)) out.push_back(p);
        return out;
    }
};

TEST_F(SoundControllerTest, ATuckPlaysItsRulesMinimiseSoundFromAPlayerMadeAhead) {
    writeWav(userSounds() / "Roll.wav");
    // Only the one-window title-bar rule changes: it tucks with Roll.wav from domain 1, which
    // soundURL maps to the user's sound folder, and restores with "None".
    storeRuleSounds(TA::reduceToTitlebarOne, soundInfo("Roll", "wav", 1), soundInfo("None", "", 0));
    // The volume set here is read at launch and copied into the player made ahead, as the 0.25
    // check shows.
    defaults().set("soundVolume", 0.25);
    launch();
    const auto players = playersFor(TA::reduceToTitlebarOne);
    // A single player, because the "None" restore sound gets none.
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players.front().tag, tuckaway::SoundTag::minimize);
    EXPECT_FLOAT_EQ(players.front().player->volume(), 0.25f);

    doubleClickTitleBar(kNotes);
    EXPECT_EQ(played(), (std::vector<std::string>{userFile("Roll.wav")}));

    // The restore sound is "None": nothing plays and the lookup says so.
    doubleClick(middleOf(*collapsedWindow("Notes.txt")));
    // The wait lets the restore finish. The count stays at one, from the tuck, because the restore
    // found no player.
    wait(1);
    EXPECT_EQ(played().size(), 1u);
    EXPECT_TRUE(logged("No Player found for tag: 'restore' targeting: 'reduceToTitlebarOne'"));
}

TEST_F(SoundControllerTest, WithSoundsOffNothingPlays) {
    writeWav(userSounds() / "Roll.wav");
    storeRuleSounds(TA::reduceToTitlebarOne, soundInfo("Roll", "wav", 1), soundInfo("Roll", "wav", 1));
    // With playSounds off, neither the tuck nor the restore plays, even though both sounds name a
    // real file.
    defaults().set("playSounds", false);
    launch();
    doubleClickTitleBar(kNotes);
    doubleClick(middleOf(*collapsedWindow("Notes.txt")));
    wait(1);
    EXPECT_TRUE(played().empty());
}

TEST_F(SoundControllerTest, TheKindNonePlaysNothingAndLooksForNoPlayer) {
    writeWav(userSounds() / "Roll.wav");
    storeRuleSounds(TA::reduceToTitlebarOne, soundInfo("Roll", "wav", 1), soundInfo("Roll", "wav", 1));
    launch();
    auto actionRule = rule(TA::reduceToTitlebarOne);
    ASSERT_TRUE(actionRule);
    // The none tag returns before any player lookup, so nothing plays and no "No Player found"
    // line is logged. The restore tag then plays the rule's Roll.wav.
    SoundController::shared().playActionSound(tuckaway::SoundTag::none, *actionRule);
    EXPECT_TRUE(played().empty());
    EXPECT_FALSE(logged("No Player found"));
    SoundController::shared().playActionSound(tuckaway::SoundTag::restore, *actionRule);
    EXPECT_EQ(played(), (std::vector<std::string>{userFile("Roll.wav")}));
}

TEST_F(SoundControllerTest, ASoundThatNamesNoFileInItsFolderGetsNoPlayer) {
    writeWav(userSounds() / "Roll.wav");
    // Escaped.wav sits one level above the sound folder, as the target of the "../Escaped" case.
    writeWav(userSounds().parent_path() / "Escaped.wav");
    launch();
    struct Case {
        const char* name;
        const char* suffix;
        std::int64_t domain;
    };
    // Each case fails to name a file the folder holds: a missing name, a name that climbs out, a
    // suffix that climbs back with "/..", a bare "..", and domain 7, which has no folder.
    for (auto c : {Case{"Missing", "wav", 1}, Case{"../Escaped", "wav", 1}, Case{"Roll", "wav/..", 1},
                   Case{"..", "", 1}, Case{"Roll", "wav", 7}}) {
        SCOPED_TRACE(std::string(c.name) + "." + c.suffix);
        // Storing new rules and then calling updatePlayers rebuilds the players from them without
        // a relaunch.
        storeRuleSounds(TA::reduceToTitlebarOne, soundInfo(c.name, c.suffix, c.domain), soundInfo("None", "", 0));
        SoundController::shared().updatePlayers();
        EXPECT_TRUE(playersFor(TA::reduceToTitlebarOne).empty());
    }
    EXPECT_TRUE(logged("Could not create AVAudioPlayer: "));
    // A valid name resolves to folder/name.suffix.
    EXPECT_EQ(SoundController::shared().soundURL(soundInfo("Roll", "wav", 1)), userFile("Roll.wav"));
    // A name may go down into a subfolder, never up or out.
    EXPECT_EQ(SoundController::shared().soundURL(soundInfo("a/b", "wav", 1)), userFile("a/b.wav"));
    // Refused names include an absolute path, a doubled or trailing slash, and a ".." or "."
    // component.
    for (const char* name : {"/a/b", "a//b", "a/", "a/../b", "./a", "a/\0b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SoundController::shared().soundURL(soundInfo(name, "wav", 1)));
    }
}

TEST_F(SoundControllerTest, TwoRulesWithTheSameTargetedActionShareTheFirstRulesPlayers) {
    writeWav(userSounds() / "First.wav");
    writeWav(userSounds() / "Second.wav");
    kit::Array rules;
    for (const char* name : {"First", "Second"}) {
        // Both rules start from the same default and differ only in their minimise sound.
        auto d = tuckaway::ActionRuleItem::defaultActionRule(TA::reduceToTitlebarOne);
        d["minimizeSoundInfo"] = soundInfo(name, "wav", 1);
        rules.emplace_back(d);
    }
    defaults().set("actionRules", kit::Value(std::move(rules)));
    launch();
    doubleClickTitleBar(kNotes);
    // Only First.wav plays: the first rule's players serve both rules with the same targeted
    // action.
    EXPECT_EQ(played(), (std::vector<std::string>{userFile("First.wav")}));
}

TEST_F(SoundControllerTest, ARuleSoundReachedThroughALinkOutOfItsFolderGetsNoPlayer) {
    writeWav(userSounds().parent_path() / "Outside.wav");
    writeWav(userSounds() / "Inside.wav");
    // Out.wav links to a file outside the folder, In.wav to a file inside, and Up to the parent
    // folder itself.
    fs::create_symlink(userSounds().parent_path() / "Outside.wav", userSounds() / "Out.wav");
    fs::create_symlink(userSounds() / "Inside.wav", userSounds() / "In.wav");
    fs::create_directory_symlink(userSounds().parent_path(), userSounds() / "Up");
    launch();
    // Neither name contains "..", yet each resolves outside the folder: "Out" through a file link
    // and "Up/Outside" through a folder link. Both get no player and no URL.
    for (const char* name : {"Out", "Up/Outside"}) {
        SCOPED_TRACE(name);
        storeRuleSounds(TA::reduceToTitlebarOne, soundInfo(name, "wav", 1), soundInfo("None", "", 0));
        SoundController::shared().updatePlayers();
        EXPECT_TRUE(playersFor(TA::reduceToTitlebarOne).empty());
        EXPECT_FALSE(SoundController::shared().soundURL(soundInfo(name, "wav", 1)));
    }
    EXPECT_TRUE(logged("Could not create AVAudioPlayer: the sound file lies outside its folder"));

    // A link that stays inside the folder is followed.
    storeRuleSounds(TA::reduceToTitlebarOne, soundInfo("In", "wav", 1), soundInfo("None", "", 0));
    // The link to Inside.wav resolves within the folder, so one player is made.
    SoundController::shared().updatePlayers();
    EXPECT_EQ(playersFor(TA::reduceToTitlebarOne).size(), 1u);
}

TEST_F(SoundControllerTest, TheThreeSoundFoldersAreTheBundlesResourcesAndTheLibrariesSounds) {
    launch();
    // The home of the test's defaults, under which the user's Library lives.
    const auto home = kit::UserDefaults::standard().home();
    // The bundle's sounds come from TK_RESOURCES_DIR, and the system Library is the simulated one
    // under TK_SIM_SYSTEM_LIBRARY_DIR.
    EXPECT_EQ(tuckaway::appSoundsFolder(), std::string(TK_RESOURCES_DIR));
    EXPECT_EQ(tuckaway::librarySoundsFolders(platform::SearchPathDomain::user),
              (std::vector<std::string>{(home / "Library").string() + "/Sounds"}));
    EXPECT_EQ(tuckaway::librarySoundsFolders(platform::SearchPathDomain::system),
              (std::vector<std::string>{std::string(TK_SIM_SYSTEM_LIBRARY_DIR) + "/Sounds"}));
    using DK = SoundController::DomainKey;
    // The controller maps each domain key to the same folder that these functions return.
    const auto& folders = SoundController::shared().soundPathDictionary();
    EXPECT_EQ(folders.at(DK::application), tuckaway::appSoundsFolder());
    EXPECT_EQ(folders.at(DK::user), (home / "Library").string() + "/Sounds");
    EXPECT_EQ(folders.at(DK::system), std::string(TK_SIM_SYSTEM_LIBRARY_DIR) + "/Sounds");
}

// The folder of the listing tests: a.WAV, b.aiff, Sub/c.mp3 and d.m4a, with
// more sound files deeper down, a folder whose name ends in ".wav", links
// to a file inside and to a file and a folder outside, and a file with no
// sound extension that holds text.
class SoundFolderTest : public SoundControllerTest {
protected:
    void SetUp() override {
        SoundControllerTest::SetUp();
        folder = userSounds();
        outside = folder.parent_path() / "Elsewhere";
        // Besides the names the listing should return, the tree holds decoys. a.WAV is skipped
        // because the suffix check is case-sensitive. d.m4a has WAV contents but an extension
        // outside the list. Dir.wav is a folder, so only what it contains can count.
        for (auto [path, format] : std::vector<std::pair<fs::path, int>>{
                 {folder / "a.WAV", kWav},
                 {folder / "b.aiff", kAiff},
                 {folder / "Sub" / "c.mp3", kMp3},
                 {folder / "d.m4a", kWav},
                 {folder / "z.wav", kWav},
                 {folder / "Sub" / "Deeper" / "e.wav", kWav},
                 {folder / "Dir.wav" / "x.aiff", kAiff},
                 {outside / "f.wav", kWav},
             })
            ASSERT_TRUE(writeSound(path, format)) << path;
        // A text file with no sound extension, used as the unreadable preview case.
        std::ofstream(folder / "notes.txt") << "not a sound";
        fs::create_symlink(folder / "b.aiff", folder / "link-in.aiff");
        fs::create_symlink(outside / "f.wav", folder / "link-out.wav");
        // LinkDir is a folder link out to Elsewhere, so f.wav must appear neither through it nor
        // through link-out.wav.
        fs::create_directory_symlink(outside, folder / "LinkDir");
    }
    fs::path folder, outside;
};

TEST_F(SoundFolderTest, SoundFilesAreListedRecursivelyInAStableOrder) {
    // Sorted by name ignoring case, depth first; only .wav, .aiff and .mp3
    // (case-sensitive) regular files, and links only to files inside.
    const std::vector<std::string> expected = {"b.aiff",    "Dir.wav/x.aiff",   "link-in.aiff",
                                               "Sub/c.mp3", "Sub/Deeper/e.wav", "z.wav"};
    // Under case-insensitive ordering b.aiff comes before Dir.wav/x.aiff, and the contents of Sub
    // sort among the top-level names by their full relative path.
    EXPECT_EQ(tuckaway::soundFiles(folder.string()), expected);
    // A trailing slash on the folder gives the same relative names.
    EXPECT_EQ(tuckaway::soundFiles(folder.string() + "/"), expected);
    // soundFilePaths joins each relative name to the folder with a single slash.
    EXPECT_EQ(tuckaway::soundFilePaths({"b.aiff", "Sub/c.mp3"}, folder.string()),
              (std::vector<std::string>{folder.string() + "/b.aiff", folder.string() + "/Sub/c.mp3"}));

    // An empty path, a missing folder or a path naming a file each give an empty list rather than
    // an error.
    EXPECT_TRUE(tuckaway::soundFiles("").empty());
    EXPECT_TRUE(tuckaway::soundFiles((folder / "Missing").string()).empty());
    EXPECT_TRUE(tuckaway::soundFiles((folder / "b.aiff").string()).empty());
}

TEST_F(SoundFolderTest, TheBundlesOwnSoundsAreListedByName) {
    // The application's own sounds only: none of the (simulated) system's.
    auto bundled = tuckaway::soundFiles(tuckaway::appSoundsFolder());
    EXPECT_EQ(bundled, (std::vector<std::string>{"TK Magical Fade In.aiff", "TK Magical Fade Out.aiff", "TK Pop.aiff",
                                            "TK Pop2.aiff", "TK Roll Down.wav", "TK Roll Up.wav"}));
}

TEST_F(SoundFolderTest, EveryListedFilePreviewsThroughItsPathInfo) {
    // Turning sounds off does not silence previews.
    defaults().set("playSounds", false);  // previews play all the same
    defaults().set("soundVolume", 0.75);
    launch();
    auto& sounds = SoundController::shared();
    const auto listed = tuckaway::soundFiles(folder.string());
    const auto paths = tuckaway::soundFilePaths(listed, folder.string());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i]);
        // forSoundFile splits the listed relative name into name and suffix and sets domain 1, the
        // user folder.
        const auto info = PathInfo::forSoundFile(listed[i], 1);
        // The previous preview is kept so the test can check that it stopped and was replaced.
        const auto before = sounds.previewPlayer();
        sounds.testSound(info);
        const auto& preview = sounds.previewPlayer();
        ASSERT_NE(preview, before);
        EXPECT_TRUE(preview->isPlaying());
        EXPECT_FALSE(before->isPlaying()) << "the previous preview stops";
        EXPECT_FLOAT_EQ(preview->volume(), 0.75f);
        EXPECT_EQ(played().back(), paths[i]);
        EXPECT_EQ(sounds.soundURL(info), paths[i]);
    }
    EXPECT_EQ(played().size(), listed.size());
    // One second is longer than the quarter-second files written in SetUp, so the last preview has
    // ended.
    wait(1);
    EXPECT_FALSE(sounds.previewPlayer()->isPlaying()) << "a quarter-second sound has ended";
}

TEST_F(SoundFolderTest, APreviewThatNamesNoFileInItsFolderKeepsThePreviousPlayer) {
    launch();
    auto& sounds = SoundController::shared();
    // The z.wav preview starts playing, and each failing case below must leave it in place.
    sounds.testSound(PathInfo{"z", "wav", 1});
    const auto kept = sounds.previewPlayer();
    ASSERT_TRUE(kept->isPlaying());
    struct Case {
        PathInfo info;
        const char* reason;
    };
    for (const auto& c : {
             // Each failure logs its own reason. A missing or unreadable file is named in the log.
             // A name that climbs out or is absolute "does not stay inside". A link leading out
             // "lies outside". Domain 3 has no folder.
             Case{{"Missing", "wav", 1}, "Missing.wav"},
             Case{{"../Elsewhere/f", "wav", 1}, "does not stay inside its folder"},
             Case{{(outside / "f").string(), "wav", 1}, "does not stay inside its folder"},
             Case{{"link-out", "wav", 1}, "lies outside its folder"},
             Case{{"LinkDir/f", "wav", 1}, "lies outside its folder"},
             Case{{"b", "aiff/..", 1}, "does not stay inside its folder"},
             Case{{"b", "aiff", 3}, "no sound folder for domain 3"},
             Case{{"notes", "txt", 1}, "notes.txt"},
         }) {
        SCOPED_TRACE(c.info.name + "." + c.info.suffix);
        // The sink is cleared so that each case's log checks see only that case's messages.
        sink->clear();
        sounds.testSound(c.info);
        EXPECT_EQ(sounds.previewPlayer(), kept);
        EXPECT_TRUE(logged(std::string("Unable to create AVAudioPlayer: ")));
        EXPECT_TRUE(logged(c.reason));
    }
    // Only the first z.wav preview ever played.
    EXPECT_EQ(played().size(), 1u);
}

TEST(PathInfoTest, ASoundFileAndItsSoundInfoDictionary) {
    struct Case {
        const char* relative;
        PathInfo expected;
    };
    // The suffix is whatever follows the last dot of the final path component. "a.b/c" has none,
    // because its dot is in the folder part. "a.tar.mp3" splits at "mp3". ".wav" counts as a name
    // with no suffix.
    for (const auto& c : {Case{"Bell.aiff", {"Bell", "aiff", 2}}, Case{"Chimes/Bell.aiff", {"Chimes/Bell", "aiff", 2}},
                          Case{"TK Pop2.aiff", {"TK Pop2", "aiff", 2}}, Case{"a.b/c", {"a.b/c", "", 2}},
                          Case{"a.tar.mp3", {"a.tar", "mp3", 2}}, Case{".wav", {".wav", "", 2}}}) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(PathInfo::forSoundFile(c.relative, 2), c.expected);
    }
    const PathInfo info{"TK Roll Up", "wav", 0};
    const kit::Dictionary dict = info.toSoundInfo();
    EXPECT_EQ(dict, soundInfo("TK Roll Up", "wav", 0));
    EXPECT_EQ(PathInfo::fromSoundInfo(dict), info);
    EXPECT_EQ(tuckaway::rawValue(tuckaway::PathInfoDictKey::domainKey), "domainKey");
    kit::Dictionary wrongType = dict;
    // A domain stored as a string is refused rather than converted. A missing suffix is refused as
    // well.
    wrongType["domainKey"] = std::string("0");
    EXPECT_FALSE(PathInfo::fromSoundInfo(wrongType));
    kit::Dictionary missing = dict;
    missing.erase("suffix");
    EXPECT_FALSE(PathInfo::fromSoundInfo(missing));
}

}  // namespace
}  // namespace enginetest
