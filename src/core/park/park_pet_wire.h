#pragma once

// The park's pet as the overview sends it: readers of its object.

#include "base/json_util.h"
#include "core/park/park_pet.h"

#include <QString>
#include <QStringList>

namespace park_pet {

// "name" as text; "账小灵" when missing or null.
QString name(const Json& pet);
// "skin" as text; "default" when missing or null.
QString skin(const Json& pet);
// Numbers truncated; a missing one is 0. Stage within 0..4, mood and satiety within 0..100.
int stage(const Json& pet);
int mood(const Json& pet);
int satiety(const Json& pet);
qint64 records(const Json& pet);
// The skins the user owns (the service's "owned_skins"); empty when not given.
QStringList ownedSkins(const Json& pet);
// The name alone for the default skin, else name + " · " + the skin's label.
QString displayName(const Json& pet, const GameParkConfig& config);

}  // namespace park_pet

// Every member through the readers above; anything but an object reads as an empty one.
ParkPet parkPetFromJson(const Json& pet);
