/*
 * Hands out the process's single ShopEvents, made on first use.
 */
#include "core/ShopEvents.h"

ShopEvents& ShopEvents::instance() {
    static ShopEvents events;
    return events;
}
