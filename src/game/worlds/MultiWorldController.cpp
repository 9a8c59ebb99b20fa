/*
 * Runs the switching between a level's worlds. Awake collects the child worlds and arranges the
 * start tap, which connects their vehicles to input. Start gathers the portals, activates the
 * start world, listens to the portals and then draws the random links. When a portal reports a
 * pass, OnPortalPass finds the world of the linked portal, and ActivateWorld swaps the active
 * world and arms its next gate. Gates must be on their worlds before Start, because the portal
 * list is built there.
 */
#include "game/worlds/MultiWorldController.h"

#include <algorithm>

#include "game/input/InputController.h"
#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/WorldController.h"
#include "platform/app/Random.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "portals/MainCamera.h"
#include "portals/Portal.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;
using ::Game::Scripts::Controllers::InputController;

REGISTER_COMPONENT(MultiWorldController);

namespace {
// The run's tap hint (wired by the app).
struct TapHintState {
    MultiWorldController::TapHint hint;
};
MultiWorldController::TapHint& TapHintSlot() { return RunState<TapHintState>().hint; }

// Removes and returns a uniformly drawn element.
Core::Portal* TakeRandom(std::vector<Core::Portal*>& list) {
    // The list must not be empty, and the upper bound has to be exclusive, since i is used
    // directly as an index.
    int i = Random::Range(0, static_cast<int>(list.size()));
    Core::Portal* p = list[static_cast<size_t>(i)];
    list.erase(list.begin() + i);
    return p;
}

WorldController* WorldOf(Core::Portal* p) {
    return p ? dynamic_cast<WorldController*>(p->PortalWorld.Get()) : nullptr;
}
} // namespace

void MultiWorldController::SetTapHint(TapHint hint) {
    TapHintSlot() = std::move(hint);
}

const FieldTable<MultiWorldController>& MultiWorldController::Fields() {
    static const auto table =
        FieldTable<MultiWorldController>().Enum("_startWorld", &MultiWorldController::_startWorld, WorldsByName(), false);
    return table;
}

void MultiWorldController::Awake() {
    _worlds.clear();
    for (auto* w : GetComponentsInChildren<WorldController>(true)) _worlds.emplace_back(w);
    Ref<MultiWorldController> self(this);
    auto onTap = [self] {
        if (auto* me = self.Get()) me->OnStartTapped();
    };
    if (TapHintSlot()) {
        TapHintSlot()(onTap, StartHintText, 1.0f);
    } else {
        // A scene without hints: the first press on the input surface is the start tap.
        _tapToken = InputController::PointerDown.Subscribe([self, onTap](Vector2) {
            if (auto* me = self.Get()) {
                // Unsubscribing makes the tap a one-time event; clearing the token keeps OnDisable
                // from unsubscribing it again.
                InputController::PointerDown.Unsubscribe(me->_tapToken);
                me->_tapToken = 0;
            }
            onTap();
        });
    }
    _passedWorlds.clear();
}

void MultiWorldController::OnStartTapped() {
    _started = true;
    // Vehicles of inactive worlds are subscribed too, so they get the same input as the one in the
    // active world.
    for (auto& w : _worlds)
        if (auto* p = w ? w->GetMultiPlayerController() : nullptr) p->SubToInputs();
}

void MultiWorldController::Start() {
    _portalsOnLevel.clear();
    for (auto& w : _worlds) {
        if (!w) continue;
        for (auto& g : w->PortalsOnWorld) {
            if (!g) continue;
            _portalsOnLevel.emplace_back(g->LeftPortal());
            _portalsOnLevel.emplace_back(g->RightPortal());
        }
    }
    // Index -1 makes ActivatePortal arm gate 0, because it arms the gate after the given one.
    ActivateWorld(_startWorld, -1);
    Ref<MultiWorldController> self(this);
    for (auto& p : _portalsOnLevel)
        if (p) {
            Ref<Core::Portal> portal = p;
            _passTokens.push_back(p->PassTroughTo.Subscribe([self](Core::Portal* linked, int index) {
                if (auto* me = self.Get()) me->OnPortalPass(linked, index);
            }));
        }
    SetLinkedPortalsV2();
}

void MultiWorldController::OnDisable() {
    if (auto* cam = _portalMainCamera.Get()) cam->ResetPortals();
    for (size_t i = 0; i < _portalsOnLevel.size() && i < _passTokens.size(); ++i)
        if (auto* p = _portalsOnLevel[i].Get()) p->PassTroughTo.Unsubscribe(_passTokens[i]);
    _passTokens.clear();
    if (_tapToken) InputController::PointerDown.Unsubscribe(_tapToken);
    _tapToken = 0;
}

void MultiWorldController::ActivateWorld(Worlds world, int lastPortalIndex) {
    _passedWorlds.push_back(world);
    Debug::Log(std::string(ToString(world)));
    // The old world goes first: both SetIsActive calls raise NewWorldActivated, and the last speed
    // raised has to be the new world's.
    if (auto* cur = _currentActiveWorld.Get()) cur->SetIsActive(false);
    for (auto& w : _worlds) {
        if (w && w->Name == world) {
            w->SetIsActive(true);
            w->ActivatePortal(lastPortalIndex);
            _currentActiveWorld = w;
            break;
        }
    }
}

void MultiWorldController::OnPortalPass(Core::Portal* portal, int index) {
    if (auto* w = WorldOf(portal)) ActivateWorld(w->Name, index);
}

void MultiWorldController::SetBoost(float boost) {
    for (auto& w : _worlds)
        if (auto* p = w ? w->GetMultiPlayerController() : nullptr) p->SetBoost(boost);
}

void MultiWorldController::PairPortals(std::vector<Core::Portal*> list) {
    // Each round uses up two portals. Six give three pairs; with five, one portal is left over and
    // gets no link here.
    while (list.size() >= 2) {
        Core::Portal* a = TakeRandom(list);
        Core::Portal* b = TakeRandom(list);
        a->SetLinkedPortal(b, true);
    }
}

void MultiWorldController::PairPortalsWithCoupleCheck(std::vector<Core::Portal*> list) {
    const std::vector<Core::Portal*> all = list;
    // A drawing fails about one time in three with six worlds; 1000 rounds never run out in
    // practice, and a level whose gates cannot pass at all still gets links.
    for (int attempt = 0;; ++attempt) {
        // Each attempt starts from the full list and only collects pairs; links are set after a
        // whole drawing passes, so a rejected one leaves nothing behind.
        std::vector<Core::Portal*> rest = all, firsts, seconds;
        bool ok = true;
        while (rest.size() >= 2) {
            Core::Portal* a = TakeRandom(rest);
            firsts.push_back(a);
            Core::Portal* b = TakeRandom(rest);
            seconds.push_back(b);
            Core::Portal* twin = a->TwinPortal.Get();
            Core::Portal* twinLink = twin ? twin->LinkedPortal() : nullptr;
            // Rejects a pair that would send both sides of a's gate to the same world: if the twin
            // already leads to world C, b may not belong to C. With two worlds whose left portals
            // link to each other, every draw of the right ones fails until attempt 1000 turns the
            // check off and accepts the pairs.
            if (attempt < 1000 && twinLink && WorldOf(b) == WorldOf(twinLink)) {
                ok = false;
                break;
            }
        }
        if (!ok) continue;
        for (size_t k = 0; k < firsts.size(); ++k) firsts[k]->SetLinkedPortal(seconds[k], true);
        return;
    }
}

void MultiWorldController::SetLinkedPortalsV2() {
    // The first world sets how many gates are linked, and a world with fewer gates is left out of
    // the later rounds. Portals pair only within the same side and gate number. The left ones must
    // be linked first, because the check on the right ones reads their links.
    size_t gates = _worlds.empty() || !_worlds[0] ? 0 : _worlds[0]->PortalsOnWorld.size();
    for (size_t i = 0; i < gates; ++i) {
        std::vector<Core::Portal*> lefts, rights;
        for (auto& w : _worlds) {
            if (!w || i >= w->PortalsOnWorld.size() || !w->PortalsOnWorld[i]) continue;
            if (auto* l = w->PortalsOnWorld[i]->LeftPortal()) lefts.push_back(l);
            if (auto* r = w->PortalsOnWorld[i]->RightPortal()) rights.push_back(r);
        }
        PairPortals(lefts);
        PairPortalsWithCoupleCheck(rights);
    }
    _portalMainCamera = Ref<Core::MainCamera>(FindObjectOfType<Core::MainCamera>());
    if (auto* cam = _portalMainCamera.Get()) {
        cam->ResetPortals();
        std::vector<Core::Portal*> list;
        for (auto& p : _portalsOnLevel)
            if (p) list.push_back(p.Get());
        cam->GetPortals(list);
    }
}

} // namespace CpiTemplate::Game::Scripts
