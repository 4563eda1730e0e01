#pragma once

#include "params/parameterset.h"

#include <QByteArray>
#include <QString>

namespace zz {
class MainWindow;
}
namespace zz::sim {
class Engine;
}

namespace zz::test {

// A parameter file as the program writes it (CP932, CR LF), and the set it
// holds: high speed 10, 1, 2, position 120, stop time 5; low speed 4, 2, 1,
// position 300, stop time 3; the group 8, 400, 4, 50; counters 20, 30, 10,
// direction normal; 5, 6, SP1 and SP2 100.
extern const QByteArray kExampleFile;

// The example set as the screen shows it; `reversed` ticks the rotation
// direction.
params::ParameterSet exampleSet(bool groupInUse = true, bool reversed = false);

// The controller's blocks for the example set; `reversed`: the direction
// byte of block "00" says reversed rotation.
void storeExampleBlocks(sim::Engine& engine, bool reversed = true);

// Puts the example set into the main window's fields.
void showExampleSet(MainWindow& window, bool reversed = false);

void writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes, or "<missing>".
QByteArray readFile(const QString& path);

} // namespace zz::test
