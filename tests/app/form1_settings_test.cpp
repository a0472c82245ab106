/*
 * Checks that the window and config.ini agree: what start-up shows for a stored value, and what a
 * change in the window writes back. The start-up tests put a file in the fake file system, call
 * Form_Load and read the controls, often as one map from windowState. The file must be stored
 * before Form_Load, since that is when it is read. The saving tests begin the same way, change a
 * control and then look up the keys again. Other tests cover the trace file, a folder or config
 * that cannot be used, start-up from given settings, and the help buttons.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "spots/spot_service.h"
#include "support/form1_harness.h"

namespace brenlow {
namespace {

const std::string kVersion =
    std::to_string(BRENLOW_VERSION_MAJOR) + "." + std::to_string(BRENLOW_VERSION_MINOR);

// Every key as a user who has set everything up would have it.
const std::string kFullIni =
    "[OPTIONS]\r\n"
    "UdpPort=4160\r\n"
    "MonitorOnStarup=0\r\n"
    "Trace=0\r\n"
    "MyStationId=PA3XYZ\r\n"
    "MyLocator=JO22AB\r\n"
    "MyQRG=0\r\n"
    "MinDistance=500\r\n"
    "AllowRepeaters=0\r\n";

// The window's settings controls in one line, so a test states what a user would see.
std::map<std::string, std::string> windowState(const Form1& f) {
    // The map uses the key names of the file, so a rule can look up its control by key. MyQRG and
    // MinDistance hold list positions rather than stored values: MinDistance=500 shows as 2.
    return {
        {"UdpPort", f.TBUdpPort.text()},
        {"MyStationId", f.TBCallsign.text()},
        {"MyLocator", f.TBLocator.text()},
        {"MyQRG", std::to_string(f.CBQRG.listIndex())},
        {"MinDistance", std::to_string(f.CBDistance.listIndex())},
        {"MonitorOnStarup", std::to_string(f.CBAutoMon.value())},
        {"Trace", std::to_string(f.CBTrace.value())},
        {"AllowRepeaters", std::to_string(f.CBRepeaters.value())},
    };
}

// Copies kFullIni line by line, putting the given line in place of the one for the key, or
// dropping that line when none is given. A key that kFullIni lacks changes nothing, so the tests
// append SpotHost themselves.
std::string withLine(const std::string& key, const std::optional<std::string>& line) {
    std::string ini;
    std::size_t pos = 0;
    while (pos < kFullIni.size()) {
        // The 2 takes in the line end. The last line of kFullIni must have one too: otherwise find
        // gives npos, adding 2 wraps round to 1, and the loop would start over.
        const std::size_t end = kFullIni.find("\r\n", pos) + 2;
        const std::string current = kFullIni.substr(pos, end - pos);
        if (current.rfind(key + "=", 0) == 0) {
            if (line) {
                ini += *line + "\r\n";
            }
        } else {
            ini += current;
        }
        pos = end;
    }
    return ini;
}

// Form1Fixture can also be built on its own, which the table tests do to get a fresh window for
// each row.
struct StartupFixture : ::testing::Test, Form1Fixture {};

TEST_F(StartupFixture, FirstStartCreatesFolderAndDefaults) {
    form.Form_Load();

    EXPECT_TRUE(fs.directories.count(kFolder));
    EXPECT_EQ(ini(),
              "[OPTIONS]\r\nUdpPort=4158\r\nMonitorOnStarup=0\r\nTrace=0\r\nMyStationId=\r\n"
              "MyLocator=\r\nMyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=0\r\n");
    // MinDistance is 0 here although the file just checked holds 300, because the map gives the
    // position of the 300 km item.
    const std::map<std::string, std::string> expected = {
        {"UdpPort", "4158"},  {"MyStationId", ""},      {"MyLocator", ""}, {"MyQRG", "1"},
        {"MinDistance", "0"}, {"MonitorOnStarup", "0"}, {"Trace", "0"},    {"AllowRepeaters", "0"},
    };
    EXPECT_EQ(windowState(form), expected);
    EXPECT_EQ(form.CBQRG.items()[1].text, "162.025 MHz");
    EXPECT_EQ(form.CBDistance.items()[0].text, "300 km (default)");

    EXPECT_EQ(form.caption, "Brenlow - V " + kVersion);
    EXPECT_EQ(form.programVersion, kVersion);
    EXPECT_EQ(form.dataFolder, kFolder);
    EXPECT_EQ(form.iniPath, kIni);
    EXPECT_FALSE(form.loadingSettings);
    EXPECT_EQ(form.spotsSent(), 0);
    EXPECT_EQ(form.spotsSince, clock.now());
    EXPECT_EQ(form.CStart.caption(), "&Start monitoring");
    EXPECT_FALSE(form.TimerRX.enabled());
    EXPECT_EQ(form.Label7.caption(), std::string("DX spots sent to ") + kSpotServiceWebDomain);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(fs.files.count(kTrace)) << "tracing is off";
    EXPECT_EQ(winsock2.binds, 1);
    EXPECT_EQ(winsock2.remoteHost, kSpotServiceHost);
}

TEST_F(StartupFixture, StartUpWritesNothingWhenEveryKeyIsThere) {
    const std::string all = withLine("Trace", "Trace=1") + "SpotHost=127.0.0.1\r\n";
    storeIni(all);
    form.Form_Load();
    EXPECT_EQ(ini(), all);
    // Equal text alone would not prove that the file was left alone, as a rewrite could give the
    // same bytes; a replace count of 0 does.
    EXPECT_EQ(fs.replaceCount, 0);
    EXPECT_EQ(winsock2.remoteHost, "127.0.0.1");
}

// One stored key at a time, through its start-up rule; nullopt removes the key's line.
struct StartupRule {
    const char* name;
    const char* key;
    // The whole line with its key, not just the value.
    std::optional<std::string> line;
    std::string shown;
};

// MyQRG and Trace go by the first character: MyQRG=10 selects item 1 and Trace=01 is off. The
// distance is the number the text begins with, blanks dropped, so 1 200 is 1200 at position 8 and
// 2000 km is position 10. A number with no item, such as 350, falls back to position 0. Quotes
// around a value are removed before the blanks inside them are trimmed.
TEST(StartupRules, EachStoredValueBecomesAControlState) {
    const StartupRule rules[] = {
        // UdpPort: trimmed text, "?" when missing
        {"port", "UdpPort", "UdpPort=4159", "4159"},
        {"port quoted blanks", "UdpPort", "UdpPort=\"  4159 \"", "4159"},
        {"port not a number", "UdpPort", "UdpPort=abc", "abc"},
        {"port missing", "UdpPort", std::nullopt, "?"},
        // Trace: only the first character counts
        {"trace on", "Trace", "Trace=1", "1"},
        {"trace 10", "Trace", "Trace=10", "1"},
        {"trace 01", "Trace", "Trace=01", "0"},
        {"trace missing", "Trace", std::nullopt, "0"},
        // texts: trimmed, not upper-cased
        {"callsign lower", "MyStationId", "MyStationId=pa3xyz", "pa3xyz"},
        {"callsign missing", "MyStationId", std::nullopt, "?"},
        {"locator quoted", "MyLocator", "MyLocator=' jo22ab '", "jo22ab"},
        {"locator missing", "MyLocator", std::nullopt, "?"},
        // MyQRG: "0", "1", anything else
        {"qrg 0", "MyQRG", "MyQRG=0", "0"},
        {"qrg 1", "MyQRG", "MyQRG=1", "1"},
        {"qrg 2", "MyQRG", "MyQRG=2", "2"},
        {"qrg 10", "MyQRG", "MyQRG=10", "1"},
        {"qrg text", "MyQRG", "MyQRG=x", "2"},
        {"qrg empty", "MyQRG", "MyQRG=", "2"},
        {"qrg missing", "MyQRG", std::nullopt, "2"},
        // MinDistance: the item whose item data the text begins with
        {"distance 300", "MinDistance", "MinDistance=300", "0"},
        {"distance 2000 km", "MinDistance", "MinDistance=2000 km", "10"},
        {"distance 1 200", "MinDistance", "MinDistance=1 200", "8"},
        {"distance 350 unknown", "MinDistance", "MinDistance=350", "0"},
        {"distance text", "MinDistance", "MinDistance=far", "0"},
        {"distance missing", "MinDistance", std::nullopt, "0"},
        // AllowRepeaters
        {"repeaters on", "AllowRepeaters", "AllowRepeaters=1", "1"},
        {"repeaters 0", "AllowRepeaters", "AllowRepeaters=0", "0"},
        {"repeaters missing", "AllowRepeaters", std::nullopt, "0"},
        // MonitorOnStarup (the start itself is tested below)
        {"auto start missing", "MonitorOnStarup", std::nullopt, "0"},
        {"auto start 2", "MonitorOnStarup", "MonitorOnStarup=2", "0"},
    };
    for (const StartupRule& rule : rules) {
        Form1Fixture h;
        const std::string before = withLine(rule.key, rule.line);
        h.storeIni(before);
        h.form.Form_Load();
        EXPECT_EQ(windowState(h.form)[rule.key], rule.shown) << rule.name;
        EXPECT_TRUE(h.dialogs.shown.empty()) << rule.name;

        // Only the two keys that start-up fills in may change the file.
        const std::string key = rule.key;
        // MinDistance and AllowRepeaters are written back as 300 and 0 when missing. For the other
        // keys the window shows a ? or a fallback, but the file stays as it was, which the else
        // branch checks to the byte.
        if (!rule.line && (key == "AllowRepeaters" || key == "MinDistance")) {
            EXPECT_EQ(h.stored(rule.key), key == "MinDistance" ? "300" : "0") << rule.name;
        } else {
            EXPECT_EQ(h.ini(), before) << rule.name;
        }
    }
}

TEST_F(StartupFixture, UnknownDistanceIsLeftInTheFile) {
    storeIni(withLine("MinDistance", "MinDistance=350"));
    form.Form_Load();
    // The window falls back to the 300 km item, but that choice is not saved, so here the window
    // and the file differ.
    EXPECT_EQ(form.CBDistance.listIndex(), 0);
    EXPECT_EQ(stored("MinDistance"), "350");
}

TEST_F(StartupFixture, MonitorOnStartupStartsMonitoringWithStoredSettings) {
    storeIni(withLine("MonitorOnStarup", "MonitorOnStarup=1"));
    form.Form_Load();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(form.CBAutoMon.value(), 1);
    EXPECT_EQ(form.CStart.caption(), "&Stop monitoring");
    EXPECT_FALSE(form.TBCallsign.enabled());
    EXPECT_FALSE(form.CBDistance.enabled());
    EXPECT_TRUE(form.TimerRX.enabled());
    // 4160 is the stored port, so it had been read before monitoring began; the first-start
    // default would be 4158.
    EXPECT_EQ(winsock1.bindHistory, std::vector<int32_t>{4160});
    EXPECT_EQ(ini(), withLine("MonitorOnStarup", "MonitorOnStarup=1"));
}

TEST_F(StartupFixture, MonitorOnStartupMessageComesBeforeTheLastTwoKeysAreRead) {
    std::string text = withLine("MonitorOnStarup", "MonitorOnStarup=1");
    // An empty callsign makes the automatic start fail with a message, which gives the test a view
    // of the window halfway through loading.
    text = profileUpdate(text, kSettingsSection, "MyStationId", "");
    text = profileUpdate(text, kSettingsSection, "AllowRepeaters", "1");
    storeIni(text);
    // -2 is neither a list position nor a check box value, so it would show that onShow never ran.
    // The -1 expected below means that nothing is selected yet.
    int distanceWhenShown = -2;
    int repeatersWhenShown = -2;
    bool loadingWhenShown = false;
    dialogs.onShow = [&] {
        distanceWhenShown = form.CBDistance.listIndex();
        repeatersWhenShown = form.CBRepeaters.value();
        loadingWhenShown = form.loadingSettings;
    };
    form.Form_Load();
    EXPECT_EQ(dialogs.shown,
              std::vector<std::string>{"You must enter a valid callsign or station id"});
    EXPECT_EQ(distanceWhenShown, -1);
    EXPECT_EQ(repeatersWhenShown, 0);
    EXPECT_TRUE(loadingWhenShown);
    EXPECT_EQ(form.CStart.caption(), "&Start monitoring");
    // Loading goes on after the message: AllowRepeaters=1 and MinDistance=500, at position 2, are
    // read afterwards.
    EXPECT_EQ(form.CBRepeaters.value(), 1);
    EXPECT_EQ(form.CBDistance.listIndex(), 2);
}

TEST_F(StartupFixture, StoredTracingAppendsCaptionToTheOldFile) {
    storeIni(withLine("Trace", "Trace=1"));
    fs.files[kTrace] = "earlier run\r\n";
    clock.set(makeLocalTime(2024, 5, 1, 10, 0, 0, 42));
    form.Form_Load();
    // Start-up adds to an existing trace, while switching tracing on in the window begins a new
    // file. The 42 ms are padded to 042.
    EXPECT_EQ(traceText(),
              "earlier run\r\n01/05/2024 10:00:00.042 Brenlow - V " + kVersion + "\r\n");
}

TEST_F(StartupFixture, TraceSetAsideWhenTooLargeBeginsAgainWithTheCaption) {
    storeIni(withLine("Trace", "Trace=1"));
    form.Form_Load();
    // One byte is less than the caption line already takes, so the next write sets the file aside.
    // The new line goes into the old file with the caption, which shows that the size is checked
    // after writing, and the new file starts with a caption of its own.
    form.trace.setRotationBytes(1);
    form.trace.WriteTrace("a line");
    EXPECT_EQ(fs.files[std::string(kFolder) + "/Trace.old.txt"],
              "01/05/2024 10:00:00.000 Brenlow - V " + kVersion +
                  "\r\n01/05/2024 10:00:00.000 a line\r\n");
    EXPECT_EQ(traceText(), "01/05/2024 10:00:00.000 Brenlow - V " + kVersion + "\r\n");
}

TEST_F(StartupFixture, SpotHostKeyIsTrimmedAndOnlyReplacesADefaultWhenSet) {
    storeIni(kFullIni + "SpotHost=  spots.example.org \r\n");
    form.Form_Load();
    EXPECT_EQ(winsock2.remoteHost, "spots.example.org");
    EXPECT_EQ(winsock2.binds, 1);
    EXPECT_EQ(form.spotHost(), "spots.example.org");
    EXPECT_EQ(form.Label7.caption(), "DX spots sent to spots.example.org");
}

// The face code outside the window reads, and the start-up the replay shares with Form_Load.
TEST_F(StartupFixture, SettingsAreWhatStartUpRead) {
    storeIni(kFullIni);
    form.Form_Load();
    // The distance is in km here, not a list position, and the last of the three flags asks for
    // monitoring at start-up.
    const StationSettings expected{"4160", "PA3XYZ", "JO22AB", 0, 500, false, false, false};
    EXPECT_EQ(form.settings(), expected);
    EXPECT_FALSE(form.monitoring());
    EXPECT_EQ(form.spotHost(), kSpotServiceHost);
}

TEST_F(StartupFixture, StartUpEntersGivenSettingsWithoutSavingThem) {
    const StationSettings given{"4170", "PA3XYZ", "JO22AB", 0, 1200, true, true, false};
    form.startUp(given);
    EXPECT_EQ(form.settings(), given);
    EXPECT_FALSE(form.monitoring());
    EXPECT_FALSE(form.loadingSettings);
    // Filling the controls must not trigger their usual saving; a count of 0 shows that none of
    // the given values reached the file.
    EXPECT_EQ(fs.replaceCount, 0);
    EXPECT_EQ(form.caption, "Brenlow - V " + kVersion);
}

TEST_F(StartupFixture, StartUpMonitorsWhenAsked) {
    StationSettings given{"4170", "PA3XYZ", "JO22AB", 2, 300, false, false, true};
    form.startUp(given);
    EXPECT_EQ(form.settings(), given);
    EXPECT_TRUE(form.monitoring());
    EXPECT_EQ(form.CStart.caption(), "&Stop monitoring");
    EXPECT_EQ(winsock1.bindHistory, std::vector<int32_t>{4170});
    EXPECT_EQ(fs.replaceCount, 0);

    form.CStart_Click();
    EXPECT_FALSE(form.monitoring());
    EXPECT_EQ(form.CStart.caption(), "&Start monitoring");
}

// A data folder that cannot be made, or a config.ini that cannot be read: the window still
// opens with the first-start settings, and an unreadable file is never overwritten.
struct NoFolderFs : FakeFileSystem {
    bool createDirectory(const std::string&) override { return false; }
};
struct UnreadableIniFs : FakeFileSystem {
    // Just the reading fails; the file itself stays in files, where the test can compare it
    // afterwards.
    std::optional<std::string> readFile(const std::string&) override { return std::nullopt; }
};

TEST(StartupWithoutStore, OpensWithDefaultsWhenTheFolderCannotBeMade) {
    NoFolderFs fs;
    // The harness works on the caller's file system, so fs is declared first and outlives it.
    Form1Harness h(fs);
    h.form.Form_Load();
    EXPECT_TRUE(fs.files.empty());
    EXPECT_EQ(h.form.TBUdpPort.text(), "4158");
    EXPECT_EQ(h.form.CBQRG.listIndex(), 1);
    EXPECT_EQ(h.form.CBDistance.listIndex(), 0);
    EXPECT_EQ(h.form.TBCallsign.text(), "");
    EXPECT_EQ(h.dialogs.shown,
              std::vector<std::string>{"Cannot create the data folder /home/op/.config/Brenlow: it "
                                       "cannot be created. Settings will not be saved."});
    // Saving later fails quietly.
    h.form.TBUdpPort.setText("4159");
    h.form.TBUdpPort.LostFocus();
    EXPECT_TRUE(fs.files.empty());
}

TEST(StartupWithoutStore, DataFolderThatIsAFileIsNamedBeforeAnythingElse) {
    Form1Fixture h;
    // A plain file under the folder's own path leads to a different reason in the message than a
    // creation that fails.
    h.fs.files[Form1Harness::kFolder] = "a file, not a folder";
    h.form.Form_Load();
    EXPECT_EQ(h.dialogs.shown,
              std::vector<std::string>{"Cannot create the data folder /home/op/.config/Brenlow: "
                                       "it exists and is not a folder. Settings will not be "
                                       "saved."});
    EXPECT_EQ(h.form.TBUdpPort.text(), "4158");
    // Starting (as the headless program does at once) then meets the empty callsign: its
    // message comes after the one that says why the settings are missing.
    h.form.CStart_Click();
    // ASSERT ends the test here if the second message did not come, since shown[1] would then be
    // out of range.
    ASSERT_EQ(h.dialogs.shown.size(), 2u);
    EXPECT_EQ(h.dialogs.shown[1], "You must enter a valid callsign or station id");
}

TEST(StartupWithoutStore, NeverOverwritesAConfigItCannotRead) {
    UnreadableIniFs fs;
    Form1Harness h(fs);
    h.storeIni(kFullIni);
    h.form.Form_Load();
    EXPECT_EQ(h.form.TBUdpPort.text(), "4158");
    // Changing this check box normally saves at once. As the config could not be read, a save now
    // could replace the stored settings with defaults, so the file must stay as it is.
    h.form.CBRepeaters.setValue(1);
    EXPECT_EQ(fs.files[Form1Harness::kIni], kFullIni);
    EXPECT_EQ(fs.replaceCount, 0);
}

// ---- Saving ---------------------------------------------------------------------------

struct SaveRule {
    const char* name;
    std::function<void(Form1&)> change;
    const char* key;
    std::optional<std::string> saved;  // nullopt: the stored value stays as it was
};

// Auto start off and trace off switch on first, because kFullIni already holds 0 and a missing
// save would otherwise go unnoticed. A locator of four characters is not saved, while a callsign
// is saved even when empty and a port even when it is no number. In the last row the text is cut
// at the line break; written whole, it would put a second line into the file.
TEST(SaveRules, EachChangeWritesItsKey) {
    const SaveRule rules[] = {
        {"auto start on", [](Form1& f) { f.CBAutoMon.setValue(1); }, "MonitorOnStarup", "1"},
        {"auto start off",
         [](Form1& f) {
             f.CBAutoMon.setValue(1);
             f.CBAutoMon.setValue(0);
         },
         "MonitorOnStarup", "0"},
        {"repeaters on", [](Form1& f) { f.CBRepeaters.setValue(1); }, "AllowRepeaters", "1"},
        {"qrg auto", [](Form1& f) { f.CBQRG.setListIndex(2); }, "MyQRG", "2"},
        {"qrg first", [](Form1& f) { f.CBQRG.setListIndex(0); }, "MyQRG", "0"},
        {"distance 600", [](Form1& f) { f.CBDistance.setListIndex(3); }, "MinDistance", "600"},
        {"distance 2000", [](Form1& f) { f.CBDistance.setListIndex(10); }, "MinDistance", "2000"},
        {"trace off",
         [](Form1& f) {
             f.CBTrace.setValue(1);
             f.CBTrace.setValue(0);
         },
         "Trace", "0"},
        {"callsign upper-cased",
         [](Form1& f) {
             f.TBCallsign.setText("pa3xyz");
             f.TBCallsign.LostFocus();
         },
         "MyStationId", "PA3XYZ"},
        {"callsign whatever it holds",
         [](Form1& f) {
             f.TBCallsign.setText("");
             f.TBCallsign.LostFocus();
         },
         "MyStationId", ""},
        {"locator upper-cased and saved",
         [](Form1& f) {
             f.TBLocator.setText("jm19hn");
             f.TBLocator.LostFocus();
         },
         "MyLocator", "JM19HN"},
        {"short locator not saved",
         [](Form1& f) {
             f.TBLocator.setText("jm19");
             f.TBLocator.LostFocus();
         },
         "MyLocator", std::nullopt},
        {"port as typed",
         [](Form1& f) {
             f.TBUdpPort.setText("not a port");
             f.TBUdpPort.LostFocus();
         },
         "UdpPort", "not a port"},
        {"line break cannot add a key",
         [](Form1& f) {
             f.TBCallsign.setText("AB1CD\r\nTrace=1");
             f.TBCallsign.LostFocus();
         },
         "MyStationId", "AB1CD"},
    };
    for (const SaveRule& rule : rules) {
        Form1Fixture h;
        h.storeIni(kFullIni);
        h.form.Form_Load();
        rule.change(h.form);
        // Where nothing should be saved, the expected value is the one from kFullIni: JO22AB for
        // the short locator.
        const auto expected =
            rule.saved ? rule.saved : profileLookup(kFullIni, "OPTIONS", rule.key);
        EXPECT_EQ(h.stored(rule.key), expected) << rule.name;
        // Every other key is kept as it was.
        for (const char* other : {"UdpPort", "MonitorOnStarup", "Trace", "MyStationId", "MyLocator",
                                  "MyQRG", "MinDistance", "AllowRepeaters"}) {
            // A save that lost a line or wrote back another control's value would show up here.
            if (std::string(other) != rule.key) {
                EXPECT_EQ(h.stored(other), profileLookup(kFullIni, "OPTIONS", other))
                    << rule.name << ": " << other;
            }
        }
        EXPECT_TRUE(h.dialogs.shown.empty()) << rule.name;
    }
}

TEST_F(StartupFixture, LocatorBoxIsUpperCasedEvenWhenNotSaved) {
    storeIni(kFullIni);
    form.Form_Load();
    form.TBLocator.setText("jm19");
    form.TBLocator.LostFocus();
    EXPECT_EQ(form.TBLocator.text(), "JM19");
    // Four characters are too few to save, so the stored locator survives although the box has
    // changed.
    EXPECT_EQ(stored("MyLocator"), "JO22AB");
}

TEST_F(StartupFixture, SwitchingTracingOnStartsAFreshFile) {
    storeIni(kFullIni);
    fs.files[kTrace] = "old lines\r\n";
    form.Form_Load();
    EXPECT_EQ(traceText(), "old lines\r\n") << "tracing was off at start-up";

    clock.set(makeLocalTime(2024, 5, 1, 11, 2, 3, 4));
    form.CBTrace.setValue(1);
    const std::string fresh = "01/05/2024 11:02:03.004 Brenlow - V " + kVersion + "\r\n";
    // Comparing the whole text proves that the old lines are gone, not just that a caption was
    // added.
    EXPECT_EQ(traceText(), fresh);
    EXPECT_EQ(stored("Trace"), "1");

    form.CBTrace.setValue(0);
    EXPECT_EQ(traceText(), fresh) << "switching off keeps the file";
    EXPECT_EQ(stored("Trace"), "0");

    form.trace.WriteTrace("not written while off");
    // With the clock one second on, the caption must bear 11:02:04.004, which proves that the file
    // was begun again rather than kept.
    clock.advance(std::chrono::seconds(1));
    form.CBTrace.setValue(1);
    EXPECT_EQ(traceText(), "01/05/2024 11:02:04.004 Brenlow - V " + kVersion + "\r\n");
}

TEST_F(StartupFixture, FailedSaveKeepsTheOldFileWhole) {
    storeIni(kFullIni);
    form.Form_Load();
    // The save puts its new contents in place by a replace step, so when that step fails the old
    // file must still be complete.
    fs.failReplace = true;
    form.CBQRG.setListIndex(2);
    EXPECT_EQ(ini(), kFullIni);
}

// ---- Help links and the data folder ------------------------------------------------------

TEST_F(StartupFixture, CallsignHelpShowsItsTextOnly) {
    form.Form_Load();
    form.CBHelpCallsign.Click();
    EXPECT_EQ(dialogs.shown,
              std::vector<std::string>{
                  "Enter your amateur radio callsign. If you don't have one then choose a "
                  "combination of letters and numbers up to 8 characters"});
    EXPECT_TRUE(shell.urls.empty());
}

TEST_F(StartupFixture, LocatorHelpOpensThePageOnlyOnYes) {
    const std::string text =
        "Enter your QTH locator / grid square (six characters, like JM19HN, MN23AB...) Would you "
        "like to calculate it using Google Maps?";
    form.Form_Load();
    // Answering no first shows that the question alone opens nothing; the same text is then shown
    // a second time.
    dialogs.answerYes = false;
    form.Command2.Click();
    EXPECT_TRUE(shell.urls.empty());
    dialogs.answerYes = true;
    form.Command2.Click();
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{text, text}));
    EXPECT_EQ(shell.urls, std::vector<std::string>{kLocatorHelpUrl});
    // The last 18 characters are the path, checked without the host in front of it.
    EXPECT_EQ(std::string(kLocatorHelpUrl).substr(std::string(kLocatorHelpUrl).size() - 18),
              "/callbook/gmap.php");
}

TEST_F(StartupFixture, ViewItOpensTheDataFolder) {
    form.Form_Load();
    form.LViewTrace.Click();
    // The click opens the folder itself, not the trace file in it.
    EXPECT_EQ(shell.folders, std::vector<std::string>{kFolder});
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
}  // namespace brenlow
