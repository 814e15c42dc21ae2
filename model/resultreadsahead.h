#pragma once

#include "dbaccess/buildpolicy.h"

#include <memory>
#include <string>

namespace pelta::model {

class CNetworkGraph;
class ResultReadPool;
struct ResultClearing;

// While it lives, the connections the next reload of results of the scheme
// file `path` reads on open ahead on threads of their own: made before the
// caller reopens its own connection, they open meanwhile. A reload of another
// file, or none, leaves them; they close when the handle goes. Of handles
// alive at once, the first is taken.
//
// With `clear`, the results held on that graph's records are cleared on a
// thread of their own meanwhile, for its next reload; nothing else may touch
// the graph until that reload, or until the handle goes.
class ResultReadsAhead {
public:
    ResultReadsAhead(const std::string& path, dbaccess::BuildPolicy policy, CNetworkGraph* clear = nullptr);
    ~ResultReadsAhead();
    ResultReadsAhead(const ResultReadsAhead&) = delete;
    ResultReadsAhead& operator=(const ResultReadsAhead&) = delete;

    // Returns once the connections are open (or failed to open), for a caller
    // that writes into the file meanwhile.
    void awaitOpen();
    // Returns once the records' results are cleared, for a caller about to
    // let the graph be read (a message's event loop may repaint it).
    void awaitClearing();
    // A reload has read on the connections opened ahead.
    bool taken() const { return taken_; }

private:
    friend struct ResultReadsAheadAccess;
    std::unique_ptr<ResultReadPool> pool_;
    std::unique_ptr<ResultClearing> clearing_;
    bool taken_ = false;
};

} // namespace pelta::model
