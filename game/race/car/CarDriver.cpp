#include "game/race/car/CarDriver.h"

#include <new>

#include "game/race/car/AiController.h"
#include "game/race/car/Car.h"
#include "game/race/car/CarController.h"
#include "game/race/rules/RaceAccess.h"

CarDriver* CarDriver::create(Car* car, ControllerKind kind, TScFixed skill, TScFixed accuracy,
                             TScFixed nitroHappiness, TScFixed aggression) {
    if (!car)
        return nullptr;
    CarDriver* driver = new (std::nothrow) CarDriver(car);
    if (!driver)
        return nullptr;
    driver->setController(kind, skill, accuracy, nitroHappiness, aggression);
    driver->resetSteering();
    return driver;
}

CarDriver::CarDriver(Car* car) : m_car(car) {
    setGraph(car->getGraph());
    m_rules = raceModeOf(car->getGraph());
}

CarDriver::~CarDriver() {
    delete m_controller;
}

void CarDriver::setController(ControllerKind kind, TScFixed skill, TScFixed accuracy, TScFixed nitroHappiness,
                              TScFixed aggression) {
    delete m_controller;
    m_controller = nullptr;
    m_kind = kind;
    switch (kind) {
        case CONTROLLER_HUMAN:
            m_controller = CarController::create(m_car);
            break;
        case CONTROLLER_AI:
            m_controller = AiController::create(m_car, skill, accuracy, nitroHappiness, aggression);
            break;
        default:
            break;
    }
}

CarController* CarDriver::getHumanController() const {
    return m_kind == CONTROLLER_HUMAN ? static_cast<CarController*>(m_controller) : nullptr;
}

AiController* CarDriver::getAiController() const {
    return m_kind == CONTROLLER_AI ? static_cast<AiController*>(m_controller) : nullptr;
}
