// Joining two shells of a model with connector pins. Pair for Connect gives
// the selected triangle shells one pairing stamp (group word 74); Connect
// lets the user click pin positions on the current shell in the "Connect
// models" window, puts the pins into a connectors group after the shell,
// unites them with it and cuts them, scaled by the hole scale, out of its
// partner (the first other shell with the same stamp), then repairs both
// results and stamps them (word 77). Create Pin places one pin at a time and
// leaves it in the shell's connectors group.
//
// The window proposes a tenth of the shell's largest extent for the pin's
// diameter and length; the settings change only on OK. Stamps come from the
// model's modification stamps, so two pairings never share one.
#pragma once

// The working name of the connectors group while Connect runs.
inline constexpr const char* kConnectorsWorkName = "connectors____";

void OnPairForConnect();
void OnConnectModels();
void OnCreatePin();
// The completion after pins were placed: the tree rebuilt from the shell the
// connectors belong to, the view fitted, the document modified.
void FinishConnectorPins();

bool connect_models_enabled();
bool pair_for_connect_enabled();
bool create_pin_enabled();

// Installs the completion of pins left in the interactive scale.
void install_connect_commands();
