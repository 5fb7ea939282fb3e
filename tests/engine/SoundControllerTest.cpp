// The rules' sounds: players made ahead from the stored rules, played by the
// tuck and the restore, and what names no file.

#include "engine/EngineFixture.h"
#include "engine/SoundController.h"
#include "engine/SoundFiles.h"

namespace enginetest {
namespace {

using tuckaway::SoundController;
using TA = tuckaway::ActionRuleItem::TargetedAction;

class SoundControllerTest : public EngineFixture {
protected:
    std::vector<std::string> played() {
        auto l = desktop->lock();
        return desktop->recorded().played;
    }
    std::string userFile(const std::string& name) { return (userSounds() / name).string(); }
    // The players made for one targeted action (the other default rules
    // name the bundled sounds, which have files too).
    static std::vector<SoundController::PlayerEntry> playersFor(TA action) {
        std::vector<SoundController::PlayerEntry> out;
        for (const auto& p : *SoundController::shared().avPlayers())
            if (p.targetedAction == static_cast<std::int64_t>(action)) out.push_back(p);
        return out;
    }
};

TEST_F(SoundControllerTest, ATuckPlaysItsRulesMinimiseSoundFromAPlayerMadeAhead) {
    writeWav(userSounds() / "Roll.wav");
    storeRuleSounds(TA::reduceToTitlebarOne, soundInfo("Roll", "wav", 1), soundInfo("None", "", 0));
    defaults().set("soundVolume", 0.25);
    launch();
    const auto players = playersFor(TA::reduceToTitlebarOne);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players.front().tag, tuckaway::SoundTag::minimize);
    EXPECT_FLOAT_EQ(players.front().player->volume(), 0.25f);

    doubleClickTitleBar(kNotes);
    EXPECT_EQ(played(), (std::vector<std::string>{userFile("Roll.wav")}));

    // The restore sound is "None": nothing plays and the lookup says so.
    doubleClick(middleOf(*collapsedWindow("Notes.txt")));
    wait(1);
    EXPECT_EQ(played().size(), 1u);
    EXPECT_TRUE(logged("No Player found for tag: 'restore' targeting: 'reduceToTitlebarOne'"));
}

TEST_F(SoundControllerTest, WithSoundsOffNothingPlays) {
    writeWav(userSounds() / "Roll.wav");
    storeRuleSounds(TA::reduceToTitlebarOne, soundInfo("Roll", "wav", 1), soundInfo("Roll", "wav", 1));
    defaults().set("playSounds", false);
    launch();
    doubleClickTitleBar(kNotes);
    doubleClick(middleOf(*collapsedWindow("Notes.txt")));
    wait(1);
    EXPECT_TRUE(played().empty());
}

TEST_F(SoundControllerTest, ASoundThatNamesNoFileInItsFolderGetsNoPlayer) {
    writeWav(userSounds() / "Roll.wav");
    writeWav(userSounds().parent_path() / "Escaped.wav");
    launch();
    struct Case {
        const char* name;
        const char* suffix;
        std::int64_t domain;
    };
    for (auto c : {Case{"Missing", "wav", 1}, Case{"../Escaped", "wav", 1}, Case{"Roll", "wav/..", 1},
                   Case{"..", "", 1}, Case{"Roll", "wav", 7}}) {
        SCOPED_TRACE(std::string(c.name) + "." + c.suffix);
        storeRuleSounds(TA::reduceToTitlebarOne, soundInfo(c.name, c.suffix, c.domain), soundInfo("None", "", 0));
        SoundController::shared().updatePlayers();
        EXPECT_TRUE(playersFor(TA::reduceToTitlebarOne).empty());
    }
    EXPECT_TRUE(logged("Could not create AVAudioPlayer: "));
    EXPECT_EQ(SoundController::shared().soundURL(soundInfo("Roll", "wav", 1)), userFile("Roll.wav"));
    EXPECT_FALSE(SoundController::shared().soundURL(soundInfo("a/b", "wav", 1)));
}

TEST_F(SoundControllerTest, TwoRulesWithTheSameTargetedActionShareTheFirstRulesPlayers) {
    writeWav(userSounds() / "First.wav");
    writeWav(userSounds() / "Second.wav");
    kit::Array rules;
    for (const char* name : {"First", "Second"}) {
        auto d = tuckaway::ActionRuleItem::defaultActionRule(TA::reduceToTitlebarOne);
        d["minimizeSoundInfo"] = soundInfo(name, "wav", 1);
        rules.emplace_back(d);
    }
    defaults().set("actionRules", kit::Value(std::move(rules)));
    launch();
    doubleClickTitleBar(kNotes);
    EXPECT_EQ(played(), (std::vector<std::string>{userFile("First.wav")}));
}

}  // namespace
}  // namespace enginetest
