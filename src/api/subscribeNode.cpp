#include "api/subscribeNode.h"

#include "api/jsonRead.h"

namespace API {

SubscribeNode SubscribeNode::fromJson(const QJsonObject &object)
{
    SubscribeNode node;
    QUMO_API_READ(node, object, id, int32);
    QUMO_API_READ(node, object, name, text);
    QUMO_API_READ(node, object, uuid, text);
    QUMO_API_READ(node, object, protocol, text);
    QUMO_API_READ(node, object, port, int32);
    QUMO_API_READ(node, object, address, text);
    node.tags = stringListFromJson(object.value(QLatin1String("tags")).toArray());
    QUMO_API_READ(node, object, country, text);
    QUMO_API_READ(node, object, city, text);
    QUMO_API_READ(node, object, created_at, int64);
    return node;
}

std::vector<SubscribeNode> SubscribeNode::listFromJson(const QJsonArray &array)
{
    return JsonRead::list<SubscribeNode>(array);
}

} // namespace API
