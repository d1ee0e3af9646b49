// What the geometry-objects subsystem offers the engine: the scene nodes with
// renderable or collidable geometry and the services behind them. The core
// builds the model cache from its constructor table at start-up and deletes
// it at shutdown, after the scenes.
//   model/model_cache.h   "model_cache": CModelCache, reached as CModelCacheIface (core_imports.h):
//                         Get (the loaded model once, copies after), Release, Exists
#pragma once
