// The graph kinds: the factory names a .manim file may use (the node and
// input kinds) and their makers. Every kind enters itself in the list at
// static initialisation; at start-up one callback of the core link list
// registers a core factory for each. A graph asks the list before it asks the
// core to create anything, so that a file cannot start another component.
#pragma once

class CEngineCore;
class CFactoryObject;

// Makes an object of the kind for the core (which is never null) → the new object.
using MAnimKindMaker = CFactoryObject* (*)(CEngineCore* core);

// A maker for a kind constructed without arguments.
template <typename T>
CFactoryObject* MakeMAnimKind(CEngineCore*)
{
    return new T;
}

// Enters the kind under its factory name → 1; 0 when the name is taken (the first entry stays).
int AddMAnimGraphKind(const char* name, MAnimKindMaker make);
// 1 when the name (exact bytes) is a graph kind.
int IsMAnimGraphKind(const char* name);
// Registers a core factory for every kind → the AND of the registrations (a taken name stops
// start-up). The core link list runs it; a test core that does not start runs it itself.
int RegisterMAnimGraphKinds(CEngineCore* core);
