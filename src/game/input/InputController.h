#pragma once
// Turns touches (or the mouse) on a full-screen, invisible UI surface into the game's input events.
//
// The controller sits on the surface's parent object and receives the UI event system's pointer
// callbacks from the catcher image below it. Vehicles listen to PointerDown, ScaledDragging and
// PointerUp; hints listen to DragBegin and PointerDown. A drag only counts as a joystick movement
// once the finger has left a dead zone of 0.005 inch (screen dpi x 0.005 pixels) around the press.
#include <memory>
#include <optional>

#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/EventSystem.h"
#include "util/RuntimeReset.h"
#include "util/SingletonBehaviour.h"

namespace Engine {
class Camera;
class Image;
} // namespace Engine

namespace Game::Scripts::Controllers {

// How drag positions are expressed.
enum class InputType {
    LocalJoystick = 0,     // current position - press position (pixels)
    ScreenSpace = 1,       // current position - screen centre (pixels)
    ScaledScreenSpace = 2, // (x / screen width, y / screen height), each 0..1
};

class InputController : public ZaltroUtils::SingletonBehaviour<InputController>,
                        public Engine::IPointerDownHandler,
                        public Engine::IPointerUpHandler,
                        public Engine::IBeginDragHandler,
                        public Engine::IDragHandler,
                        public Engine::IEndDragHandler {
public:
    static constexpr const char* WaitJoystickCoroutineKey = "WaitForJoystick";

    // --- static state and events ---
    // True between pointer down and pointer up (reset when the engine run ends).
    static bool IsPressed() { return Pressing(); }
    static inline ZaltroUtils::StaticEvent<bool> Pressed;                         // pressed or released
    static inline ZaltroUtils::StaticEvent<Engine::Vector2> PointerDown;          // press position
    static inline ZaltroUtils::StaticEvent<> PointerUp;
    static inline ZaltroUtils::StaticEvent<Engine::Vector3> DragBegin;            // press position, z 0
    static inline ZaltroUtils::StaticEvent<Engine::Vector2, Engine::Vector2> Dragging;     // position, delta
    static inline ZaltroUtils::StaticEvent<Engine::Vector3, Engine::Vector3> ScaledDragging; // scaled pos, change
    static inline ZaltroUtils::StaticEvent<Engine::Vector3, Engine::Vector3> DragInProgress; // world dir, input dir
    static inline ZaltroUtils::StaticEvent<Engine::PointerEventData> DragEnd;

    // --- scene data ---
    InputType inputType = InputType::ScaledScreenSpace;
    void SetRaycastCatcher(Engine::Image* image);

    // --- engine UI pointer callbacks ---
    void OnPointerDown(const Engine::PointerEventData& e) override;
    void OnPointerUp(const Engine::PointerEventData& e) override;
    void OnBeginDrag(const Engine::PointerEventData& e) override;
    void OnDrag(const Engine::PointerEventData& e) override;
    void OnEndDrag(const Engine::PointerEventData& e) override;

    // Enables or disables input (see the rules in the source).
    void Toggle(bool on);
    // Releases and disables: IsPressed off, Pressed(false), Toggle(false).
    void Reset();
    // Direction of a pointer event in the current input type's convention.
    Engine::Vector2 CalculateInputDirection(const Engine::PointerEventData& e) const;
    // The dead-zone wait: ends once the current drag has left the dead zone.
    Engine::Routine WaitForJoystickEnabled();

    float InitialInputTreshold() const { return 0.005f; }
    bool Idle() const { return _idle; }
    bool Active() const { return _active; }
    bool JoystickEnabled() const { return _joystickEnabled; }
    Engine::Camera* MainCamera();

    void Start() override;
    static const Engine::FieldTable<InputController>& Fields();

protected:
    void OnAwake() override;

private:
    void OnWaitFinished(bool isStopped, const Engine::PointerEventData& e);
    void StopJoystickWait();

    // Whether the surface is held, in the current run (Engine::RunState).
    struct PressedFlag {
        bool value = false;
    };
    static bool& Pressing() { return Engine::RunState<PressedFlag>().value; }

    Engine::Ref<Engine::Image> _raycastCatcher;
    Engine::Ref<Engine::Camera> _mainCamera;
    bool _active = true;
    Engine::Vector2 _dragStart{0, 0};
    Engine::Vector2 _halfScreen{0, 0};
    bool _joystickEnabled = false;
    bool _idle = false;
    std::optional<Engine::PointerEventData> _cachedEvent;
    std::optional<Engine::PointerEventData> _lastBeginEvent;
    Engine::Vector3 _lastScaledDragPos{0, 0, 0};
};

} // namespace Game::Scripts::Controllers
