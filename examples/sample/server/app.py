from flask import Flask, jsonify

app = Flask(__name__)


# Health check for the load balancer.
@app.route("/health")
def health():
    return jsonify(status="ok")


@app.get("/items/<int:item_id>")
def get_item(item_id):
    return jsonify(id=item_id)


class ItemService:
    def find(self, item_id):
        return get_item(item_id)
