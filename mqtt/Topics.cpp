/*
 * Joins the prefix, taken as it is, to fixed endings: "corvina" gives "corvina/key/set".
 */
#include "mqtt/Topics.h"

namespace corvina::mqtt {

Topics::Topics(const std::string& p)
    : prefix(p),
      keySet(p + "/key/set"),
      keysSet(p + "/keys/set"),
      textSet(p + "/text/set"),
      state(p + "/state"),
      availability(p + "/availability"),
      error(p + "/error") {}

}  // namespace corvina::mqtt
