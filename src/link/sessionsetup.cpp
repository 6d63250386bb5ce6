#include "sessionsetup.h"

#include "connection.h"
#include "engine/engine.h"
#include "protocol/extension.h"

namespace tabla {

void setUpNetworkSession(Engine &engine, Connection &link, bool extensions)
{
    if (extensions)
        engine.setOfferedFeatures(protocol::FeatureSet::all());
    // Test-only: tests of a hold that runs out need not wait two minutes.
    if (const int holdMs = qEnvironmentVariableIntValue("TABLA_RESUME_HOLD_MS"); holdMs > 0)
        link.setHoldTime(holdMs);
}

} // namespace tabla
