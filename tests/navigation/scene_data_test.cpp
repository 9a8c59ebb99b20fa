/*
 * Loads a scene from JSON and checks that the managers, views, references and lists match the
 * data. Component types are registered, the template file is written and the assets root is set
 * before loading, because the loader needs them to turn names into objects. The test then opens a
 * panel and a popup to show that the managers built this way work together, down to the dimming
 * background.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "NavFixture.h"
#include "navigation/BlackenManager.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Graphic.h"

using namespace ZaltroNavigation;

namespace {
struct DataPanel : PanelView {};
struct DataPopup : PopupView {};

// These names must equal the "type" strings in the scene and the template file, and must be
// registered before the scene is loaded.
void RegisterTypes() {
    Engine::ComponentRegistry::Register<DataPanel>("NavTestDataPanel");
    Engine::ComponentRegistry::Register<DataPopup>("NavTestDataPopup");
    // The button and raw image entries hold nothing but their type, so an empty function is passed
    // where one taking the JSON would go.
    Engine::ComponentRegistry::Register<Engine::Button>("NavTestButton",
                                                        std::function<void(Engine::Button&, const Engine::Json&)>());
    Engine::ComponentRegistry::Register<Engine::RawImage>("NavTestRawImage",
                                                          std::function<void(Engine::RawImage&, const Engine::Json&)>());
}

// The panel variations name their views in three ways: by path from the scene root, by object name
// and by a template to be loaded. Nested references such as "Close" and "Glow" name children of
// the object that holds the component.
const char* kScene = R"({ "name": "Main", "objects": [
  { "name": "Navigation", "components": [
      { "type": "PanelManager", "Variations": { "Default": {
          "InGamePanel": "/Panels/InGame",
          "LoadingPanel": { "object": "LoadingPanelObject" },
          "GameOverPanel": { "template": "Ui/GameOverPanel" } } } } ] },
  { "name": "Panels", "children": [
      { "name": "InGame", "active": false, "components": [ { "type": "NavTestDataPanel" } ] },
      { "name": "LoadingPanelObject", "active": false, "components": [ { "type": "NavTestDataPanel" } ] } ] },
  { "name": "Popups", "components": [
      { "type": "PopupManager", "ShouldOpenPopup": false, "NoDuplicateList": ["P"],
        "PopupsWithTransparentBackground": ["Q"], "PanelBlackList": { "InGamePanel": ["P", "R"] },
        "Variations": { "Default": { "P": "P" } } } ],
    "children": [
      { "name": "P", "active": false,
        "components": [ { "type": "NavTestDataPopup", "CloseButton": "Close", "CloseButtonElements": ["Glow"] } ],
        "children": [ { "name": "Close", "components": [ { "type": "NavTestButton" } ] }, { "name": "Glow" } ] },
      { "name": "Background", "active": false, "components": [ { "type": "NavTestRawImage" } ] } ] },
  { "name": "Overlays", "components": [ { "type": "OverlayManager" } ] },
  { "name": "Blacken", "components": [
      { "type": "BlackenManager", "PopupRoot": "/Popups", "OverlayRoot": "/Overlays",
        "BackgroundObject": "/Popups/Background", "BackgroundObjectImage": "/Popups/Background",
        "NonBlockedObjects": [ { "Object": "/Panels/InGame", "ContentTypes": ["P"] } ] } ] }
] })";
} // namespace

TEST(NavigationSceneDataTest, ManagersAndViewsAreBuiltFromSceneData) {
    RegisterTypes();
    ZaltroLog::ZalLog::DebugModeScope debug(true);
    Engine::Testing::TestWorld world;
    Engine::LogCapture log;
    // The directories must exist first, as opening a file stream does not create them.
    std::filesystem::create_directories(world.dataDir() / "assets" / "ui");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the scene is loaded.
    std::ofstream(world.dataDir() / "assets" / "ui" / "GameOverPanel.json")
        << R"({ "name": "GameOverPanel", "components": [ { "type": "NavTestDataPanel" } ] })";
    Engine::Resources::SetAssetsRoot(world.dataDir() / "assets");

    auto roots = Engine::SceneLoader::LoadJson(Engine::Json::parse(kScene));
    // The template has been read during loading, so the root is cleared again and does not carry
    // over into other tests.
    Engine::Resources::SetAssetsRoot({});
    // Asserted because roots[2] is used further down.
    ASSERT_EQ(roots.size(), 5u);
    // On failure the last log line is printed; the check for an empty log keeps back() from being
    // called on nothing.
    EXPECT_FALSE(log.Contains("could NOT")) << (log.Lines().empty() ? "" : log.Lines().back().text);

    PanelManager* panels = Nav::Panel();
    ASSERT_NE(panels, nullptr);
    for (const char* ct : {"InGamePanel", "LoadingPanel", "GameOverPanel"}) {
        PanelView* view = panels->GetPanelView(ct);
        ASSERT_NE(view, nullptr) << ct;
        // The two scene panels are inactive in the data. The template has no "active" entry, so
        // its view must have been switched off while it was set up.
        EXPECT_FALSE(view->gameObject()->activeSelf()) << ct;
    }
    EXPECT_EQ(panels->GetPanelView("LoadingPanel")->gameObject()->Name(), "LoadingPanelObject");
    // A template has no place of its own in the scene, so its instance goes under the manager.
    EXPECT_EQ(panels->GetPanelView("GameOverPanel")->transform()->parent(), panels->transform());
    ASSERT_EQ(panels->Open("GameOverPanel"), panels->GetPanelView("GameOverPanel"));

    PopupManager* popups = Nav::Popup();
    ASSERT_NE(popups, nullptr);
    EXPECT_FALSE(popups->ShouldOpenPopup);
    EXPECT_EQ(popups->_noDuplicateList.List, (std::vector<std::string>{"P"}));
    EXPECT_EQ(popups->PopupsWithTransparentBackground(), (std::vector<std::string>{"Q"}));
    EXPECT_EQ(popups->_panelBlackListDictionary.Get("InGamePanel").List, (std::vector<std::string>{"P", "R"}));
    auto* popup = dynamic_cast<DataPopup*>(popups->GetPopupView("P"));
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->CloseButton);
    EXPECT_EQ(popup->CloseButton->gameObject()->Name(), "Close");
    ASSERT_EQ(popup->_closeButtonElements.size(), 1u);
    EXPECT_EQ(popup->_closeButtonElements[0]->Name(), "Glow");

    // The dimming follows the popup opened from the data.
    popups->Open("P");
    // roots[2] is "Popups", the third object in the scene. Open worked although the data sets
    // ShouldOpenPopup to false; that flag holds back registered popups, not direct calls.
    Engine::GameObject* background = roots[2]->transform()->Find("Background")->gameObject();
    EXPECT_TRUE(background->activeSelf());
    // The background comes after P in the data, at index 1, so 0 shows that it was moved behind
    // the popup.
    EXPECT_EQ(background->transform()->GetSiblingIndex(), 0);
    EXPECT_EQ(panels->GetPanelView("InGamePanel")->transform()->parent(), background->transform()); // lifted
}
