/*
 * Keeps a static pointer to the latest constructed application, cleared when that same object is
 * destroyed.
 */
#include "engine/core/Application.h"

namespace lw {

Application* Application::instance_ = nullptr;

Application::Application() {
    instance_ = this;
}

Application::~Application() {
    if (instance_ == this) instance_ = nullptr;
}

Application* Application::getInstance() {
    return instance_;
}

}  // namespace lw
