// UIManager: the controller of the play screen.
//
// Contract
// - One instance in the scene. It starts the game (onCreate, onBegin), runs the level lifecycle
//   (init, loadLevel, resetLevel, nextLevel, failLevel), saves and restores the progress, and
//   holds the interface elements the other subsystems show and hide.
// - Its process-wide state (money, battle flags, duel counters, mode switches) is static, with
//   the initial values set in one place (core/game_state.cpp).
// - The mode switches default to the build's settings (all off); tests may flip them.
// - The operations are defined in the folders of the subsystems that own them (core/ for the
//   lifecycle and services, control/ for the pointer, shop/ for the shop, ...).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace platform {
class Animator;
class Image;
class Label;
class RectElement;
class Node;
class NotificationScheduler;
class ParticleEffect;
struct Material;
struct Sprite;
struct Texture;
}  // namespace platform

namespace game {

class Spawner;
class EnemyNpc;

class UIManager : public platform::Component {
 public:
  UIManager();

  // --- process-wide state ---
  // Each member: what it means, then who writes it (core/game_state.cpp resets them all).
  /// Banked money, saved. core/ (restored from the save, a won battle's money added in
  /// nextLevel), shop/ (a purchase's price taken off).
  static int32_t totalMoney;
  /// Money of the battle under way, banked only if it is won. actors/ (one per soldier knocked
  /// down), core/ (cleared in nextLevel and failLevel).
  static int32_t tmpMoney;
  /// The shop has been opened once, so its hint hand is no longer shown; saved. core/ (restored),
  /// shop/ (goToShop).
  static bool shopClicked;
  /// A battle is under way: from the first shot until its results. core/ (startGameFunc sets
  /// it; the fail panel and loadLevel clear it), actors/ (the player's cannon losing clears it).
  static bool startGame;
  /// The battle is won and its results are coming: the pointer is ignored. level/ (the sweep
  /// finds nobody alive), core/ (loadLevel clears it).
  static bool endLevel;
  /// Holds the pointer and the battle sweep. Only core/ (loadLevel) writes it, to false: nothing
  /// in the game raises it.
  static bool haltUIManager;
  /// The captain's sword strikes queued by taps and not yet landed. control/ (each duel tap adds
  /// one), actors/ (the captain's swing lands one; the duel's end clears them), core/ (resetLevel).
  static int32_t swordHitCnt;
  /// The boarder the captain's strikes are aimed at; gone or empty between targets. control/ (the
  /// first tap picks him), actors/ (the captain's swing moves on to the next one standing).
  static platform::Ref<EnemyNpc> swordHitNpc;
  /// Adverts are off, saved. core/ (restored from the save; forced on when isDebug).
  static bool noAdsEnabled;
  // Mode switches, fixed by the build (core/game_state.cpp); only tests flip them.
  /// Debug build: the save wiped at start-up, adverts off, no analytics.
  static bool isDebug;
  /// Store-picture build: soldiers sitting, the capture button, time frozen 3 s into a battle.
  static bool takeScreenshot;
  /// Advert-filming builds: level 27 with money and level hidden, the same first ship route;
  /// ad2 on the raft, ad3 with a cannon crew.
  static bool ad1, ad2, ad3, ad4;

  static constexpr const char* ChannelId = "game_channel0";
  /// The hand hint's authored anchored x: the scene places it there, and the hint's loop is
  /// started only from there (a hand anywhere else has been animated already).
  static constexpr float kHandAuthoredX = -450.0f;

  // --- authored references ---
  Spawner* spawner = nullptr;
  platform::Label* txtLevel = nullptr;
  platform::Label* txtBanknote = nullptr;  // its parent node holds the money display
  platform::RectElement* playResult = nullptr;
  platform::RectElement* playContinue = nullptr;
  platform::RectElement* failedTxt = nullptr;
  platform::RectElement* hand = nullptr;
  platform::Node* shop1Btn = nullptr;
  platform::Node* prevBtn = nullptr;
  platform::Node* nextBtn = nullptr;
  platform::NotificationScheduler* manager = nullptr;
  // Battle results.
  platform::Image* successImg = nullptr;
  std::shared_ptr<const platform::Material> transparentMat;
  platform::ParticleEffect* endingConfetti1 = nullptr;
  platform::ParticleEffect* endingConfetti2 = nullptr;
  platform::ParticleEffect* endingConfetti3 = nullptr;
  platform::ParticleEffect* endingConfetti4 = nullptr;
  platform::Label* txtBanknoteInSuccess = nullptr;
  platform::Node* takeScreenshotBtn = nullptr;
  // Kill praise and the money popup.
  platform::RectElement* popupMoney = nullptr;
  std::vector<std::shared_ptr<const platform::Sprite>> successTxtGood;
  std::vector<std::shared_ptr<const platform::Sprite>> successTxtAwesome;
  std::vector<std::shared_ptr<const platform::Sprite>> successTxtPerfect;
  // The tap hints of a sword duel.
  platform::RectElement* tapTxt1 = nullptr;
  platform::RectElement* tapTxt2 = nullptr;
  // Shop and upgrade screens.
  platform::Node* backToSeaBtn = nullptr;
  platform::Node* buySwordBtn = nullptr;
  platform::Node* buyCannonBtn = nullptr;
  platform::Node* askChangeShipObj = nullptr;
  platform::Node* cannonCrewPopup = nullptr;
  platform::Animator* buyCannonCrewNpc = nullptr;
  platform::RectElement* upgradeNpcsTransform = nullptr;
  std::shared_ptr<const platform::Texture> bTexture;

  // --- values of its own ---
  std::array<std::string, 3> quotes;
  bool changeRaftWithShip = false;
  /// Set by the first loadLevel: until then there is no level to play and the pointer is ignored.
  bool levelLoaded = false;
  /// The world's unscaled time at the battle's start: a battle lasts what was played, whatever
  /// the wall clock does meanwhile (daylight saving, a machine put to sleep).
  double levelStartPlayTime = 0.0;
  int32_t level_time = 0;
  platform::DateTime successTxtTime = platform::DateTime::minValue();
  // Aiming.
  bool trackMouse = false;
  platform::Vec3 lastPosition{0.0f};
  float mouseDistanceX = 0.0f;
  float mouseDistanceY = 0.0f;
  float startEulerY = 0.0f;
  float startEulerX = 0.0f;

  // --- engine hooks ---
  void onCreate() override;
  void onBegin() override;
  void onAppPause(bool paused) override;
  void onAppQuit() override;

  // --- saved progress ---
  static void savePersistentStorage();
  static void loadPersistentStorage();

  // --- level lifecycle ---
  void init();
  void loadLevel();
  void resetLevel();
  void nextLevel();
  void failLevel();

  // --- battle start and results ---
  void startGameFunc();
  void initEndGame();
  void setPlayRes();
  void setPlayCont();
  void checkSuccessImgState();
  void moveEmojiImg(platform::RectElement& img);

  // --- pointer aiming and sword taps ---
  void pointerDown();
  void pointerUp();
  void pointerMove();
  void cancelPointer();
  /// The per-frame routine of a drag; started and stopped by the name "TrackPointer".
  platform::RoutineStep TrackPointer();

  // --- reminders and services ---
  void scheduleNotification();
  void SendNotification(const std::string& title, const std::string& body,
                        platform::DateTime deliveryTime, std::optional<int> badgeNumber,
                        bool reschedule, const std::string& channelId);
  void takeSS();
  void ss1();
  void ss2();
  void callback(int status);

 private:
  void initSocial();

  // --- shop, sword crew and cannon crew ---
 public:
  void goToShop();
  void backToSea();
  /// In the shop: the cannon-crew page. At sea: the previous placement slot.
  void prevBtnFunc();
  /// In the shop: the sword-crew page. At sea: the next placement slot.
  void nextBtnFunc();
  void buySwordCrew();
  /// A bought member's run from the beach is over: he waits hidden on the vehicle.
  void swordCrewBought(class SwordCrew& s);
  void updateSwordCrewCapacity();
  void buyCannonCrew();
  int getCannonCrewPrice();
  int getCannonCrewCapacity();
  void updateCannonCrewCapacity();
  void changePrototypeCam();
  void placePrototypeCannonCrew();
  void placeCannonCrewPopup();

  // --- ship upgrade ---
 public:
  /// The offer's accept button: takes the ship, saves, and closes the offer.
  void acceptAskChangeShip();
  /// The offer's decline button (and the last step of accepting): the results follow 1 s later.
  void hideAskChangeShip();
};

}  // namespace game
